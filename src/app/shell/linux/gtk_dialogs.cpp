// The dialog and shell plug-ins on GTK: native file choosers, message dialogs and the
// user's default program for an address.

#include "app/shell/linux/gtk_shell.hpp"

#include <filesystem>
#include <system_error>

namespace orv::app::shell {

namespace {

// Carries the caller's callback through the untyped data pointer of a GLib callback. It lives on
// the heap because the request function returns before the user or the system answers.
template <typename T>
struct Pending {
  std::function<void(T)> done;
};

// Warnings and errors keep their icon whatever the buttons are. An info request becomes a question
// as soon as it offers a choice: info with yes_no gives GTK_MESSAGE_QUESTION, warning with yes_no
// stays GTK_MESSAGE_WARNING.
GtkMessageType message_type(const MessageRequest& request) {
  switch (request.kind) {
    case MessageKind::warning: return GTK_MESSAGE_WARNING;
    case MessageKind::error: return GTK_MESSAGE_ERROR;
    case MessageKind::info: break;
  }
  return request.buttons == MessageButtons::ok ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION;
}

// An existing directory becomes the start folder and no name is proposed. Otherwise the path is
// split: for a save request, "/data/pack.zip" opens "/data" and proposes "pack.zip"; an open
// request takes just the folder.
void apply_default_path(GtkFileChooser* chooser, const FileDialogRequest& request) {
  if (!request.default_path || request.default_path->empty()) return;
  std::filesystem::path path(*request.default_path);
  // With an error code the directory tests do not throw; a path that cannot be examined counts as
  // no directory.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  if (request.save && path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

}  // namespace

// Returns at once and answers through done: the chosen paths on acceptance, an empty list on any
// other response. When both save and directory are set, save wins.
void GtkShell::choose_files(FileDialogRequest request, std::function<void(std::vector<std::string>)> done) {
  GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  // A native chooser is a plain object and not a widget, so no parent frees it; this reference is
  // held until the response handler drops it. The two null labels select the default button texts.
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      request.title.empty() ? nullptr : request.title.c_str(), window_ ? GTK_WINDOW(window_) : nullptr, action,
      nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& filter : request.filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    // An extension comes without its dot: "zip" becomes the pattern "*.zip".
    for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(f, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, f);
  }
  apply_default_path(chooser, request);

  auto* pending = new Pending<std::vector<std::string>>{std::move(done)};
  // The closure's destroy notify owns pending and frees it when the handler is removed, so the
  // response handler must not delete it.
  g_signal_connect_data(
      native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* pending = static_cast<Pending<std::vector<std::string>>*>(data);
        std::vector<std::string> paths;
        if (response == GTK_RESPONSE_ACCEPT) {
          GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
          // Each name is copied before the list and its strings are freed below.
          for (GSList* n = names; n; n = n->next) paths.emplace_back(static_cast<char*>(n->data));
          g_slist_free_full(names, g_free);
        }
        // Dropping the dialog can remove this handler and free pending with it, so the callback is
        // moved to a local first and called last.
        auto done = std::move(pending->done);
        pending->done = nullptr;
        g_object_unref(dialog);
        done(std::move(paths));
      }),
      pending, [](gpointer data, GClosure*) { delete static_cast<Pending<std::vector<std::string>>*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// Shows the message without blocking. done receives true for the accept button alone; the reject
// button, Escape and closing the dialog all give false.
void GtkShell::show_message(MessageRequest request, std::function<void(bool)> done) {
  // The message is passed as an argument to "%s", so a percent sign in it is shown and not read as
  // a format.
  GtkWidget* dialog = gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr,
                                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(request), GTK_BUTTONS_NONE, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog),
                       request.title.empty() ? context_.config.product_name.c_str() : request.title.c_str());
  // Labels from the request replace the defaults, while the response codes stay the same, so the
  // handler need not know the texts.
  switch (request.buttons) {
    case MessageButtons::ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.accept_label.value_or("OK").c_str(), GTK_RESPONSE_ACCEPT);
      break;
    case MessageButtons::ok_cancel:
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.reject_label.value_or("Cancel").c_str(), GTK_RESPONSE_REJECT);
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.accept_label.value_or("OK").c_str(), GTK_RESPONSE_ACCEPT);
      break;
    case MessageButtons::yes_no:
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.reject_label.value_or("No").c_str(), GTK_RESPONSE_REJECT);
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.accept_label.value_or("Yes").c_str(), GTK_RESPONSE_ACCEPT);
      break;
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  auto* pending = new Pending<bool>{std::move(done)};
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        auto* pending = static_cast<Pending<bool>*>(data);
        // Same order as in choose_files: take the callback, destroy the dialog, then call, since
        // destroying can free pending.
        auto done = std::move(pending->done);
        pending->done = nullptr;
        gtk_widget_destroy(GTK_WIDGET(dialog));
        if (done) done(response == GTK_RESPONSE_ACCEPT);
      }),
      pending, [](gpointer data, GClosure*) { delete static_cast<Pending<bool>*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

// Answers with no value on success and with an error text on failure.
void GtkShell::open_uri(std::string uri, std::function<void(std::optional<std::string>)> done) {
  auto* pending = new Pending<std::optional<std::string>>{std::move(done)};
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        // No closure owns pending here: the asynchronous call reports once, so the callback takes
        // ownership and frees it on return.
        std::unique_ptr<Pending<std::optional<std::string>>> pending(
            static_cast<Pending<std::optional<std::string>>*>(data));
        GError* error = nullptr;
        std::optional<std::string> text;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          // The text is copied out of the error before the error is freed.
          text = error ? error->message : "the address could not be opened";
          if (error) g_error_free(error);
        }
        pending->done(std::move(text));
      },
      pending);
}

}  // namespace orv::app::shell
