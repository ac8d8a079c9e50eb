// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_arguments.h"

#include <algorithm>
#include <iostream>
#include <streambuf>

#include "platform/end_gate.h"
#include "platform/win32_support.h"

#include <shellapi.h>

namespace quarvel {

namespace {

// Text for a console goes through the wide call: the C runtime hands UTF-8
// bytes to the console one at a time, which shows each as a character of its
// own whatever the console's code page. Lines end in CR LF as the C
// runtime's text mode ends them in pipes and files.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  // Writes what is buffered except a character whose last bytes are still
  // to come.
  bool Flush() {
    const size_t size = static_cast<size_t>(pptr() - pbase());
    size_t whole = size;
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
      const auto c = static_cast<unsigned char>(buffer_[size - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte
      const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (length > back) whole = size - back;
      break;
    }
    std::wstring text;
    for (wchar_t w : win32::Wide(std::string_view(buffer_, whole))) {
      if (w == L'\n') text += L'\r';
      text += w;
    }
    bool ok = true;
    for (size_t done = 0; done < text.size() && ok;) {
      DWORD written = 0;
      const DWORD part = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
      ok = ::WriteConsoleW(console_, text.data() + done, part, &written, nullptr) && written > 0;
      done += written;
    }
    const size_t rest = size - whole;
    for (size_t i = 0; i < rest; ++i) buffer_[i] = buffer_[whole + i];
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(rest));
    return ok;
  }

  HANDLE console_;
  char buffer_[4096];
};

// The stream's text goes to the console through the wide call when the
// handle is one; pipes and files keep the UTF-8 bytes.
void ToConsoleIfOne(std::ostream& stream, DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode)) return;
  // Never destroyed: the streams are flushed after every static object's end.
  stream.rdbuf(new ConsoleBuffer(handle));
}

// Ctrl+C and Ctrl+Break end the program with the status Windows gives a
// program they end, never 0, so that a pipeline sees the step failed,
// unless the gate drops them: the program then goes on to its own end. Any
// handler installed later (the one that waits for output names to change)
// runs first.
BOOL WINAPI EndWithFailure(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (!EndGoesAhead()) return TRUE;
  std::cout.flush();
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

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

// The console's code pages stay as they were: the wide call needs none, and
// one changed here would stay changed for the programs run after this one.
void UseUtf8Output() {
  ToConsoleIfOne(std::cout, STD_OUTPUT_HANDLE);
  ToConsoleIfOne(std::cerr, STD_ERROR_HANDLE);
}

void InterruptEndsWithFailure() { ::SetConsoleCtrlHandler(EndWithFailure, TRUE); }

}  // namespace quarvel
