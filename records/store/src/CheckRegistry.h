#pragma once
// The writers that take AskCheck's requests, one per records folder.
#include <QString>
#include <functional>

namespace records {

// `ask` is called under the registry's lock: it must only note the request.
void RegisterWriter(const void* writer, const QString& folder, std::function<void()> ask);
// After it returns, `ask` of this writer is no longer called.
void UnregisterWriter(const void* writer);

}  // namespace records
