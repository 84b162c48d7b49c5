/*
 * Builds fixed-size GTK windows from a table of controls and turns GTK signals into calls on one
 * handler. The constructor makes the widgets and records those with a nonzero id in two maps: id
 * to control for calls from the program, widget to id for events on their way back. Program
 * changes to lists and check boxes pass through Quietly, which keeps them from coming back as
 * events. The warning box and the event loop share the file's quit state, so a quit that arrives
 * before either starts keeps it from running. InitDialogs has to succeed before a window is made.
 */
#include "Platform/Dialog/Dialog.h"

#include <cerrno>
#include <csignal>
#include <map>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "Gimbrel/Log.h"

namespace Platform
{

int DialogUnitsToPixelsX(int units)
{
    // Four units are six pixels; adding 2, half the divisor, rounds to the nearest pixel: 7 units
    // give (42 + 2) / 4 = 11 for 10.5.
    return (units * 6 + 2) / 4;
}

int DialogUnitsToPixelsY(int units)
{
    // Eight units are 13 pixels, rounded the same way: 14 units give (182 + 4) / 8 = 23 for 22.75.
    return (units * 13 + 4) / 8;
}

namespace
{

int s_QuitCode = 0;
// RunDialogLoop clears it when it returns; ShowWarning reads it too, so no box waits for an answer
// once a quit is asked.
bool s_QuitAsked = false;  // a quit before the loop runs ends it at once
GtkDialog* s_pRunningBox = nullptr; // the warning box being shown

// SIGTERM and SIGINT end the program as a close would, with 128 + the
// signal as the loop's code; a warning box being shown is closed first.
gboolean OnQuitSignal(gpointer number)
{
    const int signal = GPOINTER_TO_INT(number);
    LogInfo("Ending on signal %i\n", signal);
    // gtk_dialog_run has a loop of its own that gtk_main_quit does not end. The response makes it
    // return, after which the outer loop can stop.
    if (s_pRunningBox)
        gtk_dialog_response(s_pRunningBox, GTK_RESPONSE_DELETE_EVENT);
    // SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    QuitDialogLoop(128 + signal);
    // Keeps the source installed, so a second signal is handled as well.
    return G_SOURCE_CONTINUE;
}

// A control with a nonzero id. The window owns the widget, so the pointer is good only until the
// window is destroyed; OnDestroy clears the maps for that reason.
struct Control
{
    DialogControlKind kind;
    GtkWidget* widget;
    gulong signal;  // 0 without one
};

// A null m_Window means that the window was not made or has been destroyed. The maps are empty
// then too, so calls that look up an id do nothing or return a default.
class GtkDialogWindow final : public DialogWindow
{
public:
    GtkDialogWindow(const DialogTemplate& dialog, DialogHandler& handler);
    ~GtkDialogWindow() override;

    bool Valid() const { return m_Window != nullptr; }

    void Show() override;
    void Move(int x, int y) override
    {
        if (m_Window)
            gtk_window_move(GTK_WINDOW(m_Window), x, y);
    }
    void SetIcons(const char* bigFile, const char* smallFile) override;

    void ListClear(int id) override;
    void ListAdd(int id, const std::string& text) override;
    int ListCount(int id) const override;
    int ListGetSelection(int id) const override;
    void ListSetSelection(int id, int index) override;

    void Enable(int id, bool on) override;
    void ShowControl(int id, bool on) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool on) override;
    void SetCaption(int id, const char* text) override;

    void ShowWarning(const char* caption, const char* text) override;

private:
    static void OnClicked(GtkWidget* widget, gpointer self);
    static void OnChanged(GtkWidget* widget, gpointer self);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static void OnDestroy(GtkWidget*, gpointer self);
    void Command(GtkWidget* widget, int code);

    const Control* Find(int id) const;
    GtkComboBoxText* Combo(int id) const;
    // Runs a change made from here with the control's event held back.
    template <typename F> void Quietly(const Control& control, F change);

    DialogHandler& m_Handler;
    GtkWidget* m_Window = nullptr;
    GtkWidget* m_Default = nullptr;
    // Kept so that the destructor can disconnect OnDestroy before it destroys the window itself.
    gulong m_DestroySignal = 0;
    std::map<int, Control> m_Controls;
    std::map<GtkWidget*, int> m_Ids;
};

// Handler calls never let an exception cross GTK's frames.
template <typename F> void Guarded(F call)
{
    try
    {
        call();
    }
    catch (...)
    {
        // The event ends here and the loop carries on.
        LogError("Dialog: an exception left an event handler\n");
    }
}

GtkDialogWindow::GtkDialogWindow(const DialogTemplate& dialog, DialogHandler& handler)
    : m_Handler(handler)
{
    m_Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!m_Window)
        return;
    gtk_window_set_title(GTK_WINDOW(m_Window), dialog.caption);
    gtk_window_set_resizable(GTK_WINDOW(m_Window), FALSE);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, DialogUnitsToPixelsX(dialog.width), DialogUnitsToPixelsY(dialog.height));
    gtk_container_add(GTK_CONTAINER(m_Window), fixed);
    GList* focusChain = nullptr;
    for (std::size_t i = 0; i < dialog.count; ++i)
    {
        const DialogControl& c = dialog.controls[i];
        // A label keeps signal 0, which tells Quietly that there is nothing to block.
        Control control{c.kind, nullptr, 0};
        switch (c.kind)
        {
        case DialogControlKind::Button:
        case DialogControlKind::DefaultButton:
            control.widget = gtk_button_new_with_label(c.caption ? c.caption : "");
            control.signal = g_signal_connect(control.widget, "clicked", G_CALLBACK(OnClicked), this);
            break;
        case DialogControlKind::CheckBox:
            control.widget = gtk_check_button_new_with_label(c.caption ? c.caption : "");
            // GTK toggles the box before this handler runs, so IsChecked already gives the new
            // state during the event.
            control.signal = g_signal_connect(control.widget, "clicked", G_CALLBACK(OnClicked), this);
            break;
        case DialogControlKind::DropDownList:
            control.widget = gtk_combo_box_text_new();
            control.signal = g_signal_connect(control.widget, "changed", G_CALLBACK(OnChanged), this);
            break;
        case DialogControlKind::Label:
            control.widget = gtk_label_new(c.caption ? c.caption : "");
            // A label centres its text in the requested size by default; 0 puts it at the left
            // edge.
            gtk_label_set_xalign(GTK_LABEL(control.widget), 0.0f);
            break;
        }
        // The request is a minimum: a control whose text needs more room grows past the template's
        // size.
        gtk_widget_set_size_request(control.widget, DialogUnitsToPixelsX(c.width), DialogUnitsToPixelsY(c.height));
        gtk_fixed_put(GTK_FIXED(fixed), control.widget, DialogUnitsToPixelsX(c.x), DialogUnitsToPixelsY(c.y));
        if (c.kind == DialogControlKind::DefaultButton)
        {
            // GTK requires this flag before the widget can become the window's default below.
            gtk_widget_set_can_default(control.widget, TRUE);
            m_Default = control.widget;
        }
        if (c.kind != DialogControlKind::Label)
            focusChain = g_list_append(focusChain, control.widget);
        // If two controls share an id, calls by id reach the later one, while events from both
        // still carry that id.
        if (c.id != 0)
        {
            m_Controls[c.id] = control;
            m_Ids[control.widget] = c.id;
        }
    }
    // Tab follows the template's order instead of the positions on screen. GTK 3 marks the call as
    // deprecated, hence the guard; the container keeps its own copy of the list.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(fixed), focusChain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(focusChain);
    if (m_Default)
        gtk_window_set_default(GTK_WINDOW(m_Window), m_Default);
    g_signal_connect(m_Window, "delete-event", G_CALLBACK(OnDelete), this);
    m_DestroySignal = g_signal_connect(m_Window, "destroy", G_CALLBACK(OnDestroy), this);
    // Shows the contents but not the window, which stays hidden until Show.
    gtk_widget_show_all(fixed);
}

GtkDialogWindow::~GtkDialogWindow()
{
    if (!m_Window)
        return;
    // Without this, destroying the window would run OnDestroy and report a close to the handler
    // while the owner is already deleting the object.
    g_signal_handler_disconnect(m_Window, m_DestroySignal);
    gtk_widget_destroy(m_Window);
}

void GtkDialogWindow::Show()
{
    if (!m_Window)
        return;
    // Not gtk_widget_show_all, which would bring back controls hidden through ShowControl.
    gtk_widget_show(m_Window);
    if (m_Default)
        gtk_widget_grab_focus(m_Default);
}

void GtkDialogWindow::SetIcons(const char* bigFile, const char* smallFile)
{
    if (!m_Window)
        return;
    GList* icons = nullptr;
    // A null name is skipped silently, and a file that fails to load is logged without holding up
    // the other one.
    for (const char* file : {bigFile, smallFile})
    {
        GError* error = nullptr;
        GdkPixbuf* icon = file ? gdk_pixbuf_new_from_file(file, &error) : nullptr;
        if (icon)
            icons = g_list_append(icons, icon);
        else if (error)
        {
            LogWarning("Dialog: icon '%s' not loaded (%s)\n", file, error->message);
            g_error_free(error);
        }
    }
    gtk_window_set_icon_list(GTK_WINDOW(m_Window), icons);
    // Drops this function's references; the window holds its own.
    g_list_free_full(icons, g_object_unref);
}

const Control* GtkDialogWindow::Find(int id) const
{
    auto it = m_Controls.find(id);
    return it != m_Controls.end() ? &it->second : nullptr;
}

GtkComboBoxText* GtkDialogWindow::Combo(int id) const
{
    const Control* c = Find(id);
    // Null for an unknown id and for a control of another kind, so the list methods ignore both.
    return c && c->kind == DialogControlKind::DropDownList ? GTK_COMBO_BOX_TEXT(c->widget) : nullptr;
}

// Blocks just the handler connected in the constructor. The widget's own reaction, such as a check
// box toggling, still takes place.
template <typename F> void GtkDialogWindow::Quietly(const Control& control, F change)
{
    if (control.signal)
        g_signal_handler_block(control.widget, control.signal);
    change();
    if (control.signal)
        g_signal_handler_unblock(control.widget, control.signal);
}

void GtkDialogWindow::ListClear(int id)
{
    // Removing the selected row would otherwise send "changed". Find cannot return null here,
    // since Combo has already found the id.
    if (GtkComboBoxText* combo = Combo(id))
        Quietly(*Find(id), [&] { gtk_combo_box_text_remove_all(combo); });
}

void GtkDialogWindow::ListAdd(int id, const std::string& text)
{
    if (GtkComboBoxText* combo = Combo(id))
        Quietly(*Find(id), [&] { gtk_combo_box_text_append_text(combo, text.c_str()); });
}

int GtkDialogWindow::ListCount(int id) const
{
    GtkComboBoxText* combo = Combo(id);
    if (!combo)
        return 0;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    // A null parent counts the top-level rows, which are the list's items.
    return model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

int GtkDialogWindow::ListGetSelection(int id) const
{
    GtkComboBoxText* combo = Combo(id);
    return combo ? gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) : -1;
}

void GtkDialogWindow::ListSetSelection(int id, int index)
{
    // An index of -1 leaves nothing selected.
    if (GtkComboBoxText* combo = Combo(id))
        Quietly(*Find(id), [&] { gtk_combo_box_set_active(GTK_COMBO_BOX(combo), index); });
}

void GtkDialogWindow::Enable(int id, bool on)
{
    if (const Control* c = Find(id))
        gtk_widget_set_sensitive(c->widget, on);
}

void GtkDialogWindow::ShowControl(int id, bool on)
{
    if (const Control* c = Find(id))
        gtk_widget_set_visible(c->widget, on);
}

bool GtkDialogWindow::IsChecked(int id) const
{
    const Control* c = Find(id);
    return c && c->kind == DialogControlKind::CheckBox && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget));
}

void GtkDialogWindow::SetChecked(int id, bool on)
{
    const Control* c = Find(id);
    if (c && c->kind == DialogControlKind::CheckBox)
        Quietly(*c, [&] { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->widget), on); });
}

void GtkDialogWindow::SetCaption(int id, const char* text)
{
    const Control* c = Find(id);
    if (!c)
        return;
    // A check box is a GtkButton too and takes the second branch; a drop-down list has no caption
    // and is left alone.
    if (c->kind == DialogControlKind::Label)
        gtk_label_set_text(GTK_LABEL(c->widget), text);
    else if (c->kind != DialogControlKind::DropDownList)
        gtk_button_set_label(GTK_BUTTON(c->widget), text);
}

void GtkDialogWindow::ShowWarning(const char* caption, const char* text)
{
    // The text is an argument of "%s", so percent signs in it are shown as they are.
    GtkWidget* box = gtk_message_dialog_new(m_Window ? GTK_WINDOW(m_Window) : nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                            GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), caption);
    // Set before the box runs, because OnQuitSignal is called from inside the box's loop and needs
    // it.
    s_pRunningBox = GTK_DIALOG(box);
    if (!s_QuitAsked)
        gtk_dialog_run(GTK_DIALOG(box));
    s_pRunningBox = nullptr;
    gtk_widget_destroy(box);
}

void GtkDialogWindow::Command(GtkWidget* widget, int code)
{
    auto it = m_Ids.find(widget);
    if (it != m_Ids.end())
        Guarded([&] { m_Handler.OnDialogCommand(it->second, code); });
}

void GtkDialogWindow::OnClicked(GtkWidget* widget, gpointer self)
{
    static_cast<GtkDialogWindow*>(self)->Command(widget, kDialogClicked);
}

void GtkDialogWindow::OnChanged(GtkWidget* widget, gpointer self)
{
    static_cast<GtkDialogWindow*>(self)->Command(widget, kDialogListChanged);
}

gboolean GtkDialogWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self)
{
    Guarded([&] { static_cast<GtkDialogWindow*>(self)->m_Handler.OnDialogClose(); });
    // TRUE stops GTK from destroying the window on its own.
    return TRUE;  // the owner destroys the window
}

// Destroyed from outside (the display server): a close as well, and the
// window is gone.
void GtkDialogWindow::OnDestroy(GtkWidget*, gpointer self)
{
    auto* window = static_cast<GtkDialogWindow*>(self);
    // Everything is cleared before the handler hears of the close: calls it makes back find no
    // widgets, and the destructor will not destroy the window a second time.
    window->m_Window = nullptr;
    window->m_Controls.clear();
    window->m_Ids.clear();
    Guarded([&] { window->m_Handler.OnDialogClose(); });
}

} // namespace

bool InitDialogs()
{
    // Cleared so that an older error is not taken for the reason the display did not open.
    errno = 0;
    if (gtk_init_check(nullptr, nullptr))
    {
        // A static initialiser runs once, so repeated calls do not install the signal sources
        // twice.
        static const bool s_bSignals = (g_unix_signal_add(SIGTERM, OnQuitSignal, GINT_TO_POINTER(SIGTERM)),
                                        g_unix_signal_add(SIGINT, OnQuitSignal, GINT_TO_POINTER(SIGINT)), true);
        (void)s_bSignals;
        return true;
    }
    // Gives the caller a nonzero reason even when GTK's failure set none.
    if (errno == 0)
        errno = ENXIO;
    return false;
}

std::unique_ptr<DialogWindow> DialogWindow::Create(const DialogTemplate& dialog, DialogHandler& handler)
{
    auto window = std::make_unique<GtkDialogWindow>(dialog, handler);
    if (!window->Valid())
        return nullptr;
    return window;
}

int RunDialogLoop()
{
    if (!s_QuitAsked)
        gtk_main();
    // Cleared so that a later loop can run; the code stays until the next quit replaces it.
    s_QuitAsked = false;
    return s_QuitCode;
}

void QuitDialogLoop(int code)
{
    s_QuitCode = code;
    s_QuitAsked = true;
    // With no gtk_main running there is nothing to stop, and the flag alone makes the next
    // RunDialogLoop return at once.
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

} // namespace Platform
