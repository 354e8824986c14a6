// GTK 3 view of the set-up dialog. It lays out what the controller hands it,
// forwards every click and selection, shows the controller's notices as
// message boxes over the dialog and redraws from the controller afterwards.
#include <gtk/gtk.h>

#include <cstdlib>
#include <map>

#include "os/SetupDialogViewGtk.h"

namespace os {

namespace {

bool HaveDisplayVariable() {
    // A variable that is set but empty counts as missing.
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Holds no settings of its own. A widget signal goes through Command to the controller, and Apply
// then copies the controller's contents back into the widgets. Build creates the widgets once per
// Run, while Apply refills them as often as needed.
class GtkSetupDialogView final : public SetupDialogView {
public:
    explicit GtkSetupDialogView(int autoOkMs) : autoOkMs_(autoOkMs) {}

    // The answer is worked out once and kept, so gtk_init_check runs at most once per view and a
    // display that appears later goes unnoticed.
    bool Available() override {
        if (!checked_) {
            checked_ = true;
            available_ = HaveDisplayVariable() && gtk_init_check(nullptr, nullptr);
        }
        return available_;
    }

    int Run(SetupDialogController& controller) override;

private:
    // Borrowed pointers: the widgets belong to the dialog's tree and die with it, so Run resets
    // the struct after destroying the dialog.
    struct Widgets {
        GtkWidget* dialog = nullptr;
        GtkWidget* displays = nullptr;
        GtkWidget* modes = nullptr;
        GtkWidget* sounds = nullptr;
        // Keyed by control id and shared by capability and option boxes. With a repeated id the
        // later box replaces the earlier one, which then gets no more updates.
        std::map<int, GtkWidget*> checks;
    };

    void Build(const SetupDialogContents& c);
    void Apply(const SetupDialogContents& c);
    void ShowNotices();
    void Command(int id, int value);

    static void OnComboChanged(GtkComboBox* combo, gpointer self);
    static void OnToggled(GtkToggleButton* button, gpointer self);
    static void OnClicked(GtkButton* button, gpointer self);
    static gboolean OnAutoOk(gpointer self);

    int autoOkMs_;
    bool checked_ = false;
    bool available_ = false;
    // True while Apply writes to the widgets. GTK emits the same signals for those writes as for
    // user input, and Command drops them on this flag.
    bool updating_ = false;
    guint timer_ = 0;
    SetupDialogController* controller_ = nullptr;
    Widgets w_;
};

const char* kIdKey = "setup-control-id";

// The id is stored in the pointer value itself, so nothing is allocated. A widget that never got
// an id reads as 0, because missing data comes back as null.
void SetId(GtkWidget* widget, int id) { g_object_set_data(G_OBJECT(widget), kIdKey, GINT_TO_POINTER(id)); }
int GetId(gpointer widget) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kIdKey)); }

GtkWidget* Frame(const std::string& title, GtkWidget* child) {
    GtkWidget* frame = gtk_frame_new(title.c_str());
    gtk_container_set_border_width(GTK_CONTAINER(child), 6);
    gtk_container_add(GTK_CONTAINER(frame), child);
    return frame;
}

// Clearing and selecting can both emit "changed", so once the handlers are connected this must run
// with updating_ set. A selected value of -1 leaves no active entry.
void FillCombo(GtkWidget* combo, const SetupChoiceList& list) {
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
    for (const std::string& item : list.items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), list.selected);
    gtk_widget_set_sensitive(combo, list.enabled);
}

}  // namespace

// Lists, option boxes and link buttons all end up here. The contents are fetched afresh after the
// command, since it may have changed other controls than the one used.
void GtkSetupDialogView::Command(int id, int value) {
    if (updating_ || !controller_) return;
    controller_->OnCommand(id, value);
    ShowNotices();
    Apply(controller_->Contents());
}

void GtkSetupDialogView::OnComboChanged(GtkComboBox* combo, gpointer self) {
    auto* view = static_cast<GtkSetupDialogView*>(self);
    const int active = gtk_combo_box_get_active(combo);
    if (active >= 0) view->Command(GetId(combo), active);
}

// The value sent is 0, not the box's new state. The box then takes whatever state the controller's
// contents give it in Apply.
void GtkSetupDialogView::OnToggled(GtkToggleButton* button, gpointer self) {
    static_cast<GtkSetupDialogView*>(self)->Command(GetId(button), 0);
}

void GtkSetupDialogView::OnClicked(GtkButton* button, gpointer self) {
    auto* view = static_cast<GtkSetupDialogView*>(self);
    const int id = GetId(button);
    // OK does not go through the controller's OnCommand: it ends gtk_dialog_run, with the id
    // doubling as the response code that Run compares. Link buttons go on to Command and leave the
    // dialog open.
    if (id == SETUP_COMMAND_OK) {
        gtk_dialog_response(GTK_DIALOG(view->w_.dialog), SETUP_COMMAND_OK);
        return;
    }
    view->Command(id, 0);
}

gboolean GtkSetupDialogView::OnAutoOk(gpointer self) {
    auto* view = static_cast<GtkSetupDialogView*>(self);
    // Returning G_SOURCE_REMOVE makes GLib drop this source. Without clearing the id, Run would
    // try to remove a source that no longer exists.
    view->timer_ = 0;
    if (view->w_.dialog) gtk_dialog_response(GTK_DIALOG(view->w_.dialog), SETUP_COMMAND_OK);
    return G_SOURCE_REMOVE;
}

// Creates the widgets and connects their signals, but leaves the lists empty and the boxes
// unticked; Apply has to follow to fill them.
void GtkSetupDialogView::Build(const SetupDialogContents& c) {
    w_ = Widgets{};
    w_.dialog = gtk_dialog_new();
    GtkWindow* window = GTK_WINDOW(w_.dialog);
    gtk_window_set_title(window, c.title.c_str());
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(window, 453, 449);

    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(w_.dialog));
    gtk_box_set_spacing(GTK_BOX(area), 6);
    gtk_container_set_border_width(GTK_CONTAINER(w_.dialog), 6);

    // The picture is left out unless the data covers width * height * 3 bytes, 120000 for 400 by
    // 100. The cast comes first so that the product is computed in size_t.
    if (!c.bannerRgb.empty() && c.bannerWidth && c.bannerHeight &&
        c.bannerRgb.size() >= static_cast<size_t>(c.bannerWidth) * c.bannerHeight * 3) {
        GBytes* bytes = g_bytes_new(c.bannerRgb.data(), c.bannerRgb.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(c.bannerWidth),
                                                      static_cast<int>(c.bannerHeight),
                                                      static_cast<int>(c.bannerWidth * 3));
        g_bytes_unref(bytes);
        // The window's icon: a square from the middle of the picture.
        const int side = static_cast<int>(c.bannerHeight < c.bannerWidth ? c.bannerHeight : c.bannerWidth);
        // A 400 by 100 picture gives side 100 and a start at x = 150. The vertical start is 0, so
        // a picture taller than wide yields its top square.
        GdkPixbuf* icon = gdk_pixbuf_new_subpixbuf(pixbuf, (static_cast<int>(c.bannerWidth) - side) / 2, 0, side, side);
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
        GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
        g_object_unref(pixbuf);
        gtk_box_pack_start(GTK_BOX(area), image, FALSE, FALSE, 0);
    }

    // Video: the two lists, the capability boxes and the options.
    GtkWidget* video = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(video), 3);
    gtk_grid_set_column_spacing(GTK_GRID(video), 12);
    w_.displays = gtk_combo_box_text_new();
    SetId(w_.displays, c.displayDevices.id);
    gtk_widget_set_hexpand(w_.displays, TRUE);
    gtk_grid_attach(GTK_GRID(video), w_.displays, 0, 0, 3, 1);
    w_.modes = gtk_combo_box_text_new();
    SetId(w_.modes, c.displayModes.id);
    gtk_grid_attach(GTK_GRID(video), w_.modes, 0, 1, 3, 1);
    for (size_t i = 0; i < c.videoCaps.size(); i++) {
        GtkWidget* box = gtk_check_button_new_with_label(c.videoCaps[i].label.c_str());
        gtk_widget_set_sensitive(box, FALSE);
        w_.checks[c.videoCaps[i].id] = box;
        // Four boxes to a column, below the two lists: i = 5 lands in column 1, row 3. Eight boxes
        // fill columns 0 and 1, and the options take column 2.
        gtk_grid_attach(GTK_GRID(video), box, static_cast<int>(i / 4), 2 + static_cast<int>(i % 4), 1, 1);
    }
    for (size_t i = 0; i < c.videoOptions.size(); i++) {
        GtkWidget* box = gtk_check_button_new_with_label(c.videoOptions[i].label.c_str());
        SetId(box, c.videoOptions[i].id);
        w_.checks[c.videoOptions[i].id] = box;
        gtk_grid_attach(GTK_GRID(video), box, 2, 2 + static_cast<int>(i), 1, 1);
        g_signal_connect(box, "toggled", G_CALLBACK(OnToggled), this);
    }
    gtk_box_pack_start(GTK_BOX(area), Frame(c.videoGroup, video), FALSE, FALSE, 0);

    // Sound: the list and its two capability boxes.
    GtkWidget* sound = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(sound), 3);
    gtk_grid_set_column_spacing(GTK_GRID(sound), 12);
    w_.sounds = gtk_combo_box_text_new();
    SetId(w_.sounds, c.soundDevices.id);
    gtk_widget_set_hexpand(w_.sounds, TRUE);
    gtk_grid_attach(GTK_GRID(sound), w_.sounds, 0, 0, 2, 1);
    for (size_t i = 0; i < c.soundCaps.size(); i++) {
        GtkWidget* box = gtk_check_button_new_with_label(c.soundCaps[i].label.c_str());
        gtk_widget_set_sensitive(box, FALSE);
        w_.checks[c.soundCaps[i].id] = box;
        gtk_grid_attach(GTK_GRID(sound), box, static_cast<int>(i), 1, 1, 1);
    }
    gtk_box_pack_start(GTK_BOX(area), Frame(c.soundGroup, sound), FALSE, FALSE, 0);

    // The default button beside the web links.
    GtkWidget* bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* ok = gtk_button_new_with_label(c.okButton.label.c_str());
    SetId(ok, c.okButton.id);
    // gtk_widget_grab_default at the end needs a widget that can be the default and already sits
    // in a window, so this and the packing come first.
    gtk_widget_set_can_default(ok, TRUE);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnClicked), this);
    gtk_widget_set_valign(ok, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(bottom), ok, FALSE, FALSE, 0);
    GtkWidget* links = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
    for (const SetupButton& link : c.links) {
        GtkWidget* button = gtk_button_new_with_label(link.label.c_str());
        SetId(button, link.id);
        g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), this);
        gtk_box_pack_start(GTK_BOX(links), button, FALSE, FALSE, 0);
    }
    gtk_box_pack_end(GTK_BOX(bottom), Frame(c.linksGroup, links), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(area), bottom, FALSE, FALSE, 0);

    g_signal_connect(w_.displays, "changed", G_CALLBACK(OnComboChanged), this);
    g_signal_connect(w_.modes, "changed", G_CALLBACK(OnComboChanged), this);
    g_signal_connect(w_.sounds, "changed", G_CALLBACK(OnComboChanged), this);

    gtk_widget_show_all(w_.dialog);
    gtk_widget_grab_default(ok);
    gtk_widget_grab_focus(ok);
}

// Rewrites each list and box, changed or not. Without updating_ around the pass, the writes would
// come back as commands and start further Apply calls.
void GtkSetupDialogView::Apply(const SetupDialogContents& c) {
    updating_ = true;
    FillCombo(w_.displays, c.displayDevices);
    FillCombo(w_.modes, c.displayModes);
    FillCombo(w_.sounds, c.soundDevices);
    auto set = [&](const SetupCheckBox& box, bool clickable) {
        auto it = w_.checks.find(box.id);
        if (it == w_.checks.end()) return;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(it->second), box.checked);
        // Capability boxes pass false for clickable, which keeps them greyed even when their
        // enabled flag is set.
        gtk_widget_set_sensitive(it->second, clickable && box.enabled);
    };
    for (const SetupCheckBox& box : c.videoCaps) set(box, false);
    for (const SetupCheckBox& box : c.videoOptions) set(box, true);
    for (const SetupCheckBox& box : c.soundCaps) set(box, false);
    updating_ = false;
}

void GtkSetupDialogView::ShowNotices() {
    for (const SetupNotice& n : controller_->TakeNotices()) {
        // The text is passed as an argument to "%s", so a percent sign in it is shown as it
        // stands.
        GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(w_.dialog), GTK_DIALOG_MODAL,
                                                n.warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                                "%s", n.text.c_str());
        gtk_window_set_title(GTK_WINDOW(box), n.caption.c_str());
        if (autoOkMs_ > 0) g_timeout_add(static_cast<guint>(autoOkMs_ / 4 + 1), [](gpointer d) -> gboolean {
                gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
                return G_SOURCE_REMOVE;
            }, box);
        gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
    }
}

// Without a display it answers OK at once and leaves the controller untouched, so the caller goes
// on as if the settings were accepted. Otherwise it blocks in GTK's loop until the dialog gets a
// response.
int GtkSetupDialogView::Run(SetupDialogController& controller) {
    if (!Available()) return SETUP_COMMAND_OK;
    controller_ = &controller;
    const SetupDialogContents contents = controller.Contents();
    Build(contents);
    Apply(contents);
    ShowNotices();
    Apply(controller.Contents());
    // Started only after the opening notices are answered, so the time they take does not count
    // against the delay.
    if (autoOkMs_ > 0) timer_ = g_timeout_add(static_cast<guint>(autoOkMs_), OnAutoOk, this);
    const int response = gtk_dialog_run(GTK_DIALOG(w_.dialog));
    // Still set when the user answered before the timer did. Left alone, it would fire after the
    // run is over.
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    gtk_widget_destroy(w_.dialog);
    w_ = Widgets{};
    // Let the window go away before the game opens its own.
    while (gtk_events_pending()) gtk_main_iteration();
    controller_ = nullptr;
    // Closing the window gives one of GTK's own negative response codes, which counts as cancel
    // like anything else that is not OK.
    return response == SETUP_COMMAND_OK ? SETUP_COMMAND_OK : SETUP_COMMAND_CANCEL;
}

std::unique_ptr<SetupDialogView> CreateGtkSetupDialogView(int autoOkMs) {
    return std::make_unique<GtkSetupDialogView>(autoOkMs);
}

}  // namespace os
