// The entry point of the sound card module (sound_listener.h).
#include <QObject>
#include <type_traits>

#include "audio/sound_card.h"

using kestrin::audio::SoundCard;
using kestrin::audio::SoundListener;

extern "C" Q_DECL_EXPORT SoundListener* kestrin_make_sound_listener(
    QObject* parent, const SoundListener::Listener& listener) {
    auto* card = new SoundCard(parent);
    // The parent is the listener's context: a card that stops while its parent is being
    // destroyed must not call into what is already gone.
    QObject* const context = parent != nullptr ? parent : card;
    if (listener.heard) QObject::connect(card, &SoundCard::heard, context, listener.heard);
    if (listener.stateChanged)
        QObject::connect(card, &SoundCard::stateChanged, context, listener.stateChanged);
    if (listener.hearingChanged)
        QObject::connect(card, &SoundCard::hearingChanged, context, listener.hearingChanged);
    if (listener.devicesChanged)
        QObject::connect(card, &SoundCard::devicesChanged, context, listener.devicesChanged);
    return card;
}

// The window casts the entry point it finds to this type.
static_assert(
    std::is_same_v<decltype(&kestrin_make_sound_listener), kestrin::audio::MakeSoundListener>);
