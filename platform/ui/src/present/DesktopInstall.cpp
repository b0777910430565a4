// Installs the presenter as the window core's desktop while the layer loads,
// so the core reaches it only through core/Desktop.h.
#include "present/Presenter.h"

namespace pfui {
namespace detail {
namespace {

[[maybe_unused]] const bool g_installed = [] {
    Desktop desktop;
    desktop.active = PresenterActive;
    desktop.presentThread = PresentThread;
    desktop.noteDrawn = NoteDrawn;
    desktop.trackPopup = TrackPopupOnScreen;
    desktop.screenOf = ScreenOf;
    desktop.pointer = PointerNow;
    InstallDesktop(desktop);
    return true;
}();

} // namespace
} // namespace detail
} // namespace pfui
