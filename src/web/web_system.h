#pragma once
// The system side of the web page: a browser starts no other program in this
// one's place (and has none to start: no program file is found), and what goes
// wrong after the console is left is told to the page.

#include "platform/system.h"
#include "web/web_page.h"

namespace vorpax {

class WebSystem final : public System {
 public:
  explicit WebSystem(WebPage& page) : page_(page) {}
  StartFailure startProgram(const std::string& path, const std::vector<std::string>& args) override;
  void reportError(std::string_view text) override;

 private:
  WebPage& page_;
};

// The end of the run, as the page's frontend: nothing to put back.
class WebFrontend final : public Frontend {
 public:
  void leaveConsole() override {}
};

}  // namespace vorpax
