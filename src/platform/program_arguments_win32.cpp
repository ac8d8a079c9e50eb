#include "platform/program_arguments.h"

#include "platform/win32_support.h"

#include <shellapi.h>

namespace quarvel {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // argv holds the arguments in the ANSI code page, which loses every
  // character it lacks; the wide command line has them all.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(win32::Utf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

void UseUtf8Output() { ::SetConsoleOutputCP(CP_UTF8); }

}  // namespace quarvel
