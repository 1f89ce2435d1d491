#pragma once
// The station keeps each run's start as the handler sent it. The handler-link library hands a start's '@'
// fields, with the server that took it, to the main program through this export, looked up by name, before it
// starts the site; a program without it is simply not told. Two handlers may start one site at once: the server
// tells their starts apart.
#include <string>

inline constexpr char kExportStartFieldsName[] = "ExportStartFields";
using ExportStartFields_Fn = void (*)(int site, int server, std::string fields);
