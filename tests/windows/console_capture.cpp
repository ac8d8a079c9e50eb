// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program in a console and writes what the console's screen then
// shows, as UTF-8 lines with trailing blanks cut, to a file: what a user
// reads in a console window. The console is a pseudo console, which needs no
// display; a helper process holds it while this one reads its screen. The
// console starts with the code pages of a Chinese Windows (936), and
// OUT-FILE.cp gets its input and output code pages before and after the run
// ("before 936 936", "after ..."): a program must leave them as it found them.
//   console_capture OUT-FILE PROGRAM [ARGUMENT...]
// Exit status: the program's, or 125 when the console or program cannot be
// set up.

#include <windows.h>
#include <shellapi.h>

#include "platform/win32_support.h"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// The screen's lines up to the cursor's; a character two cells wide once.
std::string ScreenText(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info)) return {};
  const SHORT width = info.dwSize.X;
  std::string text;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::vector<CHAR_INFO> cells(static_cast<size_t>(width));
    SMALL_RECT area{0, row, static_cast<SHORT>(width - 1), row};
    if (!::ReadConsoleOutputW(screen, cells.data(), COORD{width, 1}, COORD{0, 0}, &area)) break;
    std::wstring line;
    for (const CHAR_INFO& cell : cells) {
      if (!(cell.Attributes & COMMON_LVB_TRAILING_BYTE)) line += cell.Char.UnicodeChar;
    }
    while (!line.empty() && line.back() == L' ') line.pop_back();
    if (row == info.dwCursorPosition.Y && line.empty()) break;
    text += quarvel::win32::Utf8(line) + "\n";
  }
  return text;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 125;
  if (std::wstring(argv[1]) == L"--hold") {  // the helper: keeps the console alive
    ::Sleep(INFINITE);
    return 0;
  }
  if (argc < 3) return 125;
  std::wstring command;
  for (int i = 2; i < argc; ++i) command += (i > 2 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";

  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  if (!::CreatePipe(&inRead, &inWrite, nullptr, 0) || !::CreatePipe(&outRead, &outWrite, nullptr, 0)) return 125;
  HPCON console = nullptr;
  if (FAILED(::CreatePseudoConsole(COORD{160, 50}, inRead, outWrite, 0, &console))) return 125;
  // What the console sends to its terminal is not looked at, but must flow.
  std::thread drain([outRead] {
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(outRead, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    }
  });

  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring holdCommand = L"\"" + std::wstring(self) + L"\" --hold";
  PROCESS_INFORMATION holder{};
  if (!::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
      !::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                                   sizeof console, nullptr, nullptr) ||
      !::CreateProcessW(nullptr, holdCommand.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, nullptr, &startup.StartupInfo, &holder)) {
    return 125;
  }

  DWORD status = 125;
  std::string text;
  ::FreeConsole();
  bool attached = false;
  for (int i = 0; i < 100 && !(attached = ::AttachConsole(holder.dwProcessId)); ++i) ::Sleep(50);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE screen = attached ? ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                                 nullptr)
                                 : INVALID_HANDLE_VALUE;
  const HANDLE keys = attached ? ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                               nullptr)
                               : INVALID_HANDLE_VALUE;
  std::string codePages;
  const auto noteCodePages = [&codePages](const char* when) {
    codePages += std::string(when) + " " + std::to_string(::GetConsoleCP()) + " " +
                 std::to_string(::GetConsoleOutputCP()) + "\n";
  };
  if (attached) {
    ::SetConsoleCP(936);
    ::SetConsoleOutputCP(936);
    noteCodePages("before");
  }
  if (screen != INVALID_HANDLE_VALUE && keys != INVALID_HANDLE_VALUE) {
    // The program writes to the console's screen through its standard
    // output and error, as when started in a console window.
    STARTUPINFOW program{};
    program.cb = sizeof program;
    program.dwFlags = STARTF_USESTDHANDLES;
    program.hStdInput = keys;
    program.hStdOutput = screen;
    program.hStdError = screen;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &program,
                         &process)) {
      ::WaitForSingleObject(process.hProcess, INFINITE);
      ::GetExitCodeProcess(process.hProcess, &status);
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
      text = ScreenText(screen);
      noteCodePages("after");
    }
  }
  ::TerminateProcess(holder.hProcess, 0);
  ::FreeConsole();
  ::ClosePseudoConsole(console);
  ::CloseHandle(outWrite);
  ::CloseHandle(inRead);
  drain.join();
  if (status == 125) return 125;

  FILE* out = ::_wfopen(argv[1], L"wb");
  if (out == nullptr) return 125;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  FILE* pages = ::_wfopen((std::wstring(argv[1]) + L".cp").c_str(), L"wb");
  if (pages == nullptr) return 125;
  std::fwrite(codePages.data(), 1, codePages.size(), pages);
  std::fclose(pages);
  return static_cast<int>(status);
}
