#pragma once
// A station folder of its own for a test: the program's relative settings paths point into a fresh
// temporary folder with Config/QRV_Config.ini naming the model "M" and an empty Ref/M.
#include <QApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "ProgramFolder.h"
#include "qrv_test/file_text.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/test_application.h"
#include "qrv_test/wait.h"

namespace qrv::test {

class StationFolder {
 public:
  StationFolder() {
    ProgramFolder::SetRoot(m_dir.path());
    Write("Config/QRV_Config.ini", "[QRV_Equip]\r\nModel_Name=M\r\n");
    std::filesystem::create_directories(Path("Ref/M"));
  }
  ~StationFolder() { ProgramFolder::SetRoot(""); }
  StationFolder(const StationFolder&) = delete;
  StationFolder& operator=(const StationFolder&) = delete;

  const std::string& Root() const { return m_dir.path(); }
  std::string Path(const std::string& relative) const { return m_dir.path() + "/" + relative; }
  void Write(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    qrv::test::WriteFile(Path(relative), text);
  }
  std::string Read(const std::string& relative) const { return qrv::test::ReadFile(Path(relative)); }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Path(relative)); }

 private:
  qrv::test::TempDir m_dir;
};

}  // namespace qrv::test
