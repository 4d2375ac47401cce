/*
 * Enables or disables the three selection commands from the list's selection and the optional keep
 * callback.
 */
#include "app/windows/command_buttons.h"

#include "ui/list_view.h"

void CommandButtonRule::Apply() {
    const bool anySelected = dialog_.List(listId_).AnySelected();
    for (int id : {kUpgradeButton, kTestButton, kSecondariesButton}) {
        dialog_.EnableItem(id, anySelected || (keep_ && keep_(id)));
    }
}
