/*
 * Answers the commands the desktop handles itself: the configured name and version, a refusal for
 * each of the three message-box commands, and the open or save file dialog when the application
 * enabled dialogs. Any other command returns false so that the caller hands the invocation on.
 */
#include "gtk/framework_commands.h"

#include "gtk/file_dialogs.h"

namespace clipmora {

namespace {

// Always returns true, so the command counts as handled. Options that cannot be read are answered
// with their failure at once. Readable options hand the answer to the dialog, which answers only
// when it closes.
bool answer_dialog(const FrameworkCommands& framework, Invocation& invocation, FileDialogKind kind) {
  auto options = read_file_dialog_options(invocation);
  if (!options) {
    invocation.answer(options.failure());
  } else {
    show_file_dialog(kind, std::move(options).value(), framework.parent, invocation.answer);
  }
  return true;
}

}  // namespace

bool answer_framework_command(const FrameworkCommands& framework, Invocation& invocation) {
  const std::string_view command = invocation.command;
  if (command == kAppNameCommand) {
    invocation.answer(JsonValue(framework.configuration.product_name));
    return true;
  }
  if (command == kAppVersionCommand) {
    invocation.answer(JsonValue(framework.configuration.version));
    return true;
  }
  if (command == kMessageDialogCommand) {
    invocation.answer(fail("Giao diện không được phép mở hộp thoại thông báo."));
    return true;
  }
  if (command == kAskDialogCommand) {
    invocation.answer(fail("Giao diện không được phép mở hộp thoại hỏi."));
    return true;
  }
  if (command == kConfirmDialogCommand) {
    invocation.answer(fail("Giao diện không được phép mở hộp thoại xác nhận."));
    return true;
  }
  // With dialogs off, the two dialog commands return false like unknown names, so they reach the
  // shell's handler and are refused there.
  if (!framework.dialogs) return false;
  if (command == kOpenDialogCommand) return answer_dialog(framework, invocation, FileDialogKind::open);
  if (command == kSaveDialogCommand) return answer_dialog(framework, invocation, FileDialogKind::save);
  return false;
}

}  // namespace clipmora
