// The entry points of the fldigi module: the follower (pane_follower.h) and the form poster
// (form_poster.h).
#include <QObject>
#include <type_traits>

#include "live/fldigi_follower.h"
#include "live/qt_form_poster.h"

using kestrin::live::FldigiFollower;
using kestrin::live::PaneFollower;

extern "C" Q_DECL_EXPORT PaneFollower* kestrin_make_fldigi_follower(
    QObject* parent, const PaneFollower::Listener& listener) {
    auto* follower = new FldigiFollower(parent);
    // The parent is the listener's context: its children, the follower among them, are deleted
    // after its own members, and a follower that stops then must not call into them.
    QObject* const context = parent != nullptr ? parent : follower;
    if (listener.textReceived)
        QObject::connect(follower, &FldigiFollower::textReceived, context, listener.textReceived);
    if (listener.paneRestarted)
        QObject::connect(follower, &FldigiFollower::paneRestarted, context, listener.paneRestarted);
    if (listener.stateChanged)
        QObject::connect(follower, &FldigiFollower::stateChanged, context, listener.stateChanged);
    return follower;
}

// The window casts the entry point it finds to this type.
static_assert(
    std::is_same_v<decltype(&kestrin_make_fldigi_follower), kestrin::live::MakePaneFollower>);

extern "C" Q_DECL_EXPORT kestrin::live::FormPoster* kestrin_make_form_poster(QObject* parent) {
    return new kestrin::live::QtFormPoster(parent);
}

static_assert(std::is_same_v<decltype(&kestrin_make_form_poster), kestrin::live::MakeFormPoster>);
