/*
 * Builds the checkable entries for satellites 2 and 3 in one exclusive group. Triggering an entry
 * passes its number to the pass. The checks follow the pass's satellite at construction and on
 * every satelliteChanged, and they are set with each entry's signals blocked. A number the menu
 * does not offer leaves both entries unchecked.
 */
#include "ui/satellite_menu.h"

#include <QActionGroup>
#include <QSignalBlocker>

#include "pass/kept_pass.h"
#include "pass/pass.h"

namespace kestrin::ui {

SatelliteMenu::SatelliteMenu(Pass* pass, QWidget* parent) : QMenu(tr("Satellite"), parent) {
    setObjectName(QStringLiteral("MnuSatelliteChoice"));
    menuAction()->setObjectName(QStringLiteral("MnuSatellite"));
    menuAction()->setToolTip(
        tr("The satellite this pass is from: its frames are sent under its "
           "NORAD number"));
    // Exclusive, yet none checked until the operator chooses: nothing is assumed.
    auto* choice = new QActionGroup(this);
    choice->setExclusive(true);
    // Each entry binds its own number into the triggered handler. The pass is the connection's
    // context, so the handler goes with the pass.
    const auto add = [this, pass, choice](int number, const char* name) {
        QAction* entry = addAction(SatelliteName(number));
        entry->setObjectName(QLatin1String(name));
        entry->setCheckable(true);
        choice->addAction(entry);
        connect(entry, &QAction::triggered, pass, [pass, number] { pass->SetSatellite(number); });
        return entry;
    };
    kestrin2_ = add(2, "MnuSatelliteKestrin2");
    kestrin3_ = add(3, "MnuSatelliteKestrin3");
    // The pass's choice, also when an opened kept copy brings its own.
    connect(pass, &Pass::satelliteChanged, this, &SatelliteMenu::show);
    show(pass->satellite());
}

void SatelliteMenu::show(int number) {
    for (QAction* entry : {kestrin2_, kestrin3_}) {
        const QSignalBlocker quiet(entry);
        // The range test is needed because entry() maps any number but 2 to kestrin3_. Example:
        // show(0) would otherwise check Kestrin-3, but here it leaves both entries unchecked.
        entry->setChecked(entry == this->entry(number) && (number == 2 || number == 3));
    }
}

}  // namespace kestrin::ui
