// Stands in for PowerShell under Wine. With "-Action Tree" it starts a copy of itself that
// sleeps, prints that copy's process id and sleeps too, for the time-out to end both. Any other
// action fails with every argument after the program name as its message, joined by U+001F, so
// the caller can compare what arrived with what it sent.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

void write(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring action;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wstring(argv[i]) == L"-Action") action = argv[i + 1];
  }
  if (action == L"Sleep") {
    Sleep(INFINITE);
    return 0;
  }
  if (action == L"Tree") {
    std::wstring line = L"\"" + std::wstring(argv[0]) + L"\" -Action Sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
      return 2;
    }
    write(std::to_string(child.dwProcessId) + "\n");
    Sleep(INFINITE);
    return 0;
  }
  std::string message;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) message.push_back('\x1f');
    message += utf8(argv[i]);
  }
  write("progress\r\n{\"ok\":false,\"message\":" + json_string(message) + "}\r\n");
  return 1;
}
