// GTK 3 view of the patch dialog, placed as the dialog's template places its
// controls (dialog units scaled to pixels). Clicks and the one-second timer
// go to the controller, and the dialog is redrawn from it afterwards.
#include <gtk/gtk.h>

#include <cstdlib>

#include "os/PatchDialogViewGtk.h"
#include "os/StopSignals.h"

namespace os {

namespace {

// Dialog units to pixels, roomy enough for the desktop's font.
constexpr double kUnitX = 2.1;
constexpr double kUnitY = 1.9;

// Adding a half before the cut to int rounds to the nearest pixel for the non-negative units used
// here. A button of 50 x 14 units becomes 105 x 27 pixels: 14 * 1.9 is 26.6, which rounds up.
int X(int units) { return static_cast<int>(units * kUnitX + 0.5); }
int Y(int units) { return static_cast<int>(units * kUnitY + 0.5); }

// A variable that is set but empty counts as no display.
bool HaveDisplayVariable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Button stores the command id on the widget under this key and OnClicked reads it back, so one
// handler serves all the buttons.
const char* kIdKey = "patch-control-id";

// GTK callbacks receive the view as their plain pointer and pass commands or ticks to the
// controller, then redraw from its contents. The controller can call back into ShowMessage or
// AskYesNo, which run a loop of their own inside that callback, so state has to be checked again
// once the controller returns.
class GtkPatchDialogView final : public PatchDialogView {
public:
    // The answer is worked out once and kept, a failure included. The environment is looked at
    // first, so GTK isn't started when neither display variable is set.
    bool Available() override {
        if (!checked_) {
            checked_ = true;
            available_ = HaveDisplayVariable() && gtk_init_check(nullptr, nullptr);
        }
        return available_;
    }
    void Run(PatchDialogController& controller) override;
    void ShowMessage(const std::string& caption, const std::string& text) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;

private:
    void Build(const PatchDialogContents& c);
    void Apply(const PatchDialogContents& c);
    void Command(int id);
    int RunBox(GtkWidget* box);

    static void OnClicked(GtkButton* button, gpointer self);
    static gboolean OnTimer(gpointer self);
    static gboolean OnStopPoll(gpointer self);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);

    bool checked_ = false;
    bool available_ = false;
    // Not owned. It is set only while Run is active, and the handlers check it before use.
    PatchDialogController* controller_ = nullptr;
    // Null outside Run. Message boxes take it as their parent when it is set and open without one
    // otherwise.
    GtkWidget* dialog_ = nullptr;
    GtkWidget* box_ = nullptr;  // the message box open now, if any
    // This and the labels below belong to dialog_ and are destroyed with it, so they may be used
    // only while it exists.
    GtkWidget* install_ = nullptr;
    GtkWidget* folder_ = nullptr;
    GtkWidget* disc_ = nullptr;
    GtkWidget* message_ = nullptr;
};

// A sunken box holding a label, as the template's sunken static texts.
GtkWidget* SunkenText(GtkWidget* fixed, int x, int y, int w, int h, GtkWidget** label, bool centred) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    gtk_widget_set_size_request(frame, X(w), Y(h));
    GtkWidget* text = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    // Eight pixels less than the frame leaves room for its border and the label's margin. The
    // height of -1 lets the wrapped text decide.
    gtk_widget_set_size_request(text, X(w) - 8, -1);
    // Near the box's width in characters, so the label neither widens the
    // dialog nor asks for the height of a narrow column.
    gtk_label_set_max_width_chars(GTK_LABEL(text), (X(w) - 8) / 8);
    if (centred) {
        gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
    } else {
        gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
        gtk_widget_set_margin_start(text, 3);
    }
    // Left-aligned texts start at the top of their box, so the first line stays in place as the
    // text grows.
    gtk_widget_set_valign(text, centred ? GTK_ALIGN_CENTER : GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(frame), text);
    gtk_fixed_put(GTK_FIXED(fixed), frame, X(x), Y(y));
    // Callers that must change the text later pass a place to keep the label; the notice, set
    // once, passes null and uses the return value.
    if (label) *label = text;
    return text;
}

void Label(GtkWidget* fixed, int x, int y, const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_fixed_put(GTK_FIXED(fixed), label, X(x), Y(y));
}

GtkWidget* Button(GtkWidget* fixed, int x, int y, int w, int h, const std::string& text, int id, gpointer self,
                  GCallback callback) {
    GtkWidget* button = gtk_button_new_with_label(text.c_str());
    gtk_widget_set_size_request(button, X(w), Y(h));
    // The id is packed into the pointer value itself, so nothing is allocated and nothing needs
    // freeing with the button.
    g_object_set_data(G_OBJECT(button), kIdKey, GINT_TO_POINTER(id));
    g_signal_connect(button, "clicked", callback, self);
    gtk_fixed_put(GTK_FIXED(fixed), button, X(x), Y(y));
    return button;
}

}  // namespace

// Makes and shows the window with the texts that stay fixed while it is open. The folder, disc and
// message labels start empty and are filled by Apply, which therefore must not run before this.
void GtkPatchDialogView::Build(const PatchDialogContents& c) {
    dialog_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(dialog_);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_container_set_border_width(GTK_CONTAINER(window), 4);
    gtk_window_set_title(window, c.title.c_str());
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    g_signal_connect(dialog_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(dialog_, "key-press-event", G_CALLBACK(OnKey), this);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, X(297), Y(261));
    gtk_container_add(GTK_CONTAINER(dialog_), fixed);

    // The picture, centred in its sunken frame.
    GtkWidget* pictureFrame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(pictureFrame), GTK_SHADOW_IN);
    gtk_widget_set_size_request(pictureFrame, X(220), Y(75));
    // The picture is packed RGB, three bytes a pixel, so 100 x 50 needs at least 15000 bytes. With
    // a missing or shorter buffer the frame is left empty and the window gets no icon.
    if (!c.pictureRgb.empty() && c.pictureWidth && c.pictureHeight &&
        c.pictureRgb.size() >= static_cast<size_t>(c.pictureWidth) * c.pictureHeight * 3) {
        // g_bytes_new copies the data and the pixbuf keeps its own reference to that copy, so the
        // contents passed in need not outlive this call.
        GBytes* bytes = g_bytes_new(c.pictureRgb.data(), c.pictureRgb.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(c.pictureWidth),
                                                      static_cast<int>(c.pictureHeight),
                                                      static_cast<int>(c.pictureWidth * 3));
        g_bytes_unref(bytes);
        gtk_window_set_icon(window, pixbuf);
        GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
        // The window icon and the image hold their own references, so the one from creation is
        // given up here.
        g_object_unref(pixbuf);
        gtk_container_add(GTK_CONTAINER(pictureFrame), image);
    }
    gtk_fixed_put(GTK_FIXED(fixed), pictureFrame, X(45), Y(5));

    GtkWidget* notice = SunkenText(fixed, 10, 85, 275, 65, nullptr, true);
    gtk_label_set_text(GTK_LABEL(notice), c.notice.c_str());

    install_ = Button(fixed, 55, 240, 50, 14, c.installLabel, PATCH_COMMAND_INSTALL, this, G_CALLBACK(OnClicked));
    // A widget must be allowed to be the default before gtk_widget_grab_default below can make it
    // the one Enter activates.
    gtk_widget_set_can_default(install_, TRUE);
    Button(fixed, 190, 240, 50, 14, c.quitLabel, PATCH_COMMAND_QUIT, this, G_CALLBACK(OnClicked));
    Label(fixed, 10, 160, c.folderLabel);
    SunkenText(fixed, 70, 160, 215, 10, &folder_, false);
    Label(fixed, 10, 180, c.discLabel);
    SunkenText(fixed, 50, 180, 235, 10, &disc_, false);
    SunkenText(fixed, 10, 200, 275, 30, &message_, false);

    gtk_widget_show_all(dialog_);
    gtk_widget_grab_default(install_);
    gtk_widget_grab_focus(install_);
}

// Refreshes only what can change while the dialog is open: three texts and whether Install can be
// pressed.
void GtkPatchDialogView::Apply(const PatchDialogContents& c) {
    gtk_label_set_text(GTK_LABEL(folder_), c.folder.c_str());
    gtk_label_set_text(GTK_LABEL(disc_), c.disc.c_str());
    gtk_label_set_text(GTK_LABEL(message_), c.message.c_str());
    gtk_widget_set_sensitive(install_, c.installEnabled);
}

// The controller gets this view so it can open boxes while handling the command. It may also end
// the dialog, so the contents are applied only if it has not.
void GtkPatchDialogView::Command(int id) {
    if (!controller_) return;
    controller_->OnCommand(id, *this);
    if (dialog_ && !controller_->Ended()) Apply(controller_->Contents());
}

void GtkPatchDialogView::OnClicked(GtkButton* button, gpointer self) {
    static_cast<GtkPatchDialogView*>(self)->Command(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), kIdKey)));
}

gboolean GtkPatchDialogView::OnTimer(gpointer self) {
    auto* view = static_cast<GtkPatchDialogView*>(self);
    // Ticks wait while a box is open over the dialog.
    if (view->controller_ && view->dialog_ && !view->box_) {
        view->controller_->OnTimer();
        if (!view->controller_->Ended()) view->Apply(view->controller_->Contents());
    }
    // Keeps the timer going, even after a skipped tick; Run removes it by its id.
    return G_SOURCE_CONTINUE;
}

// Also wakes the dialog's loop, which looks at the stop request itself.
gboolean GtkPatchDialogView::OnStopPoll(gpointer self) {
    auto* view = static_cast<GtkPatchDialogView*>(self);
    // The response makes gtk_dialog_run return in RunBox, so an open box can't hold up a stop
    // request. AskYesNo then reports false.
    if (StopRequested() && view->box_) gtk_dialog_response(GTK_DIALOG(view->box_), GTK_RESPONSE_NONE);
    return G_SOURCE_CONTINUE;
}

// The close box (and Esc) act as Quit does; the window stays until the
// controller ends it.
gboolean GtkPatchDialogView::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkPatchDialogView*>(self)->Command(PATCH_COMMAND_CLOSE);
    // TRUE keeps GTK from destroying the window by default, which would leave dialog_ pointing at
    // a dead widget while Run is still looping.
    return TRUE;
}

gboolean GtkPatchDialogView::OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    // Other keys go on to GTK, so Tab and Enter keep their usual work.
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<GtkPatchDialogView*>(self)->Command(PATCH_COMMAND_CLOSE);
    return TRUE;
}

// Shows a box until it is answered or a stop is requested, then destroys it. While box_ is set,
// OnTimer holds back its ticks and OnStopPoll knows which box to close.
int GtkPatchDialogView::RunBox(GtkWidget* box) {
    box_ = box;
    // Boxes can also be opened outside Run, when its poll isn't running, so each one brings its
    // own.
    const guint poll = g_timeout_add(100, OnStopPoll, this);
    // With a stop already requested the box is never run and counts as unanswered.
    const int response = StopRequested() ? GTK_RESPONSE_NONE : gtk_dialog_run(GTK_DIALOG(box));
    g_source_remove(poll);
    box_ = nullptr;
    // The events left by the destruction are handled right after it, so the box leaves the screen
    // before the caller goes on.
    gtk_widget_destroy(box);
    while (gtk_events_pending()) gtk_main_iteration();
    return response;
}

void GtkPatchDialogView::ShowMessage(const std::string& caption, const std::string& text) {
    if (!Available()) return;
    // The text goes through "%s" so that a percent sign in it is shown as it is and not read as a
    // format.
    GtkWidget* box = gtk_message_dialog_new(dialog_ ? GTK_WINDOW(dialog_) : nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                            GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    RunBox(box);
}

bool GtkPatchDialogView::AskYesNo(const std::string& caption, const std::string& text) {
    if (!Available()) return false;
    GtkWidget* box = gtk_message_dialog_new(dialog_ ? GTK_WINDOW(dialog_) : nullptr, GTK_DIALOG_MODAL,
                                            GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    // Only the Yes button gives true; No, closing the box and a stop request all give false.
    return RunBox(box) == GTK_RESPONSE_YES;
}

// Blocks until the controller ends the dialog or a stop is requested. Without a display it returns
// at once and the controller is never called.
void GtkPatchDialogView::Run(PatchDialogController& controller) {
    if (!Available()) return;
    controller_ = &controller;
    Build(controller.Contents());
    // Called once the window exists; the Apply after it shows whatever opening changed in the
    // contents.
    controller.OnOpen();
    Apply(controller.Contents());
    const guint timer = g_timeout_add(1000, OnTimer, this);
    // gtk_main_iteration sleeps until something happens, so without this wake-up about every 100
    // ms a stop request could go unseen until the next event or one-second tick.
    const guint poll = g_timeout_add(100, OnStopPoll, this);
    while (!controller.Ended() && !StopRequested()) gtk_main_iteration();
    g_source_remove(timer);
    g_source_remove(poll);
    gtk_widget_destroy(dialog_);
    // Cleared before the remaining events are handled, so a late command can't make Apply touch
    // destroyed widgets.
    dialog_ = nullptr;
    while (gtk_events_pending()) gtk_main_iteration();
    controller_ = nullptr;
}

std::unique_ptr<PatchDialogView> CreateGtkPatchDialogView() { return std::make_unique<GtkPatchDialogView>(); }

}  // namespace os
