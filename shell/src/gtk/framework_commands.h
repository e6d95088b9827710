#pragma once

// The commands the desktop answers itself, before the shell's own command
// handler sees an invocation. Their names are this layer's own:
//   app_name, app_version                 the configured product name and version
//   dialog_open, dialog_save              the native file dialogs (file_dialogs.h),
//                                         when the application asked for dialogs
//   dialog_message, dialog_ask,           always refused: the page may not
//   dialog_confirm                        raise message boxes
// Anything else the desktop of other platforms offers pages (window changes,
// menus, a tray icon, events) is not offered: such names reach the shell's
// handler and are refused as unknown.

#include <gtk/gtk.h>

#include <string_view>

#include "desktop/app_configuration.h"
#include "desktop/invocation.h"

namespace clipmora {

inline constexpr std::string_view kAppNameCommand = "app_name";
inline constexpr std::string_view kAppVersionCommand = "app_version";
inline constexpr std::string_view kOpenDialogCommand = "dialog_open";
inline constexpr std::string_view kSaveDialogCommand = "dialog_save";
inline constexpr std::string_view kMessageDialogCommand = "dialog_message";
inline constexpr std::string_view kAskDialogCommand = "dialog_ask";
inline constexpr std::string_view kConfirmDialogCommand = "dialog_confirm";

struct FrameworkCommands {
  const AppConfiguration& configuration;
  bool dialogs = false;       // the application asked for the file dialogs
  GtkWindow* parent = nullptr;  // the window the dialogs belong to
};

// True when the invocation names one of the commands above; it is then
// answered (a dialog when it closes). Main thread only.
bool answer_framework_command(const FrameworkCommands& framework, Invocation& invocation);

}  // namespace clipmora
