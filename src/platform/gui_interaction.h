#pragma once

#include "platform/interaction.h"

namespace vesk::platform {

// The service that shows real dialogs; it is the one in force unless another
// service was installed.
class GuiInteraction : public InteractionService
{
public:
    InteractionResponse ask(const InteractionRequest& request) override;
};

// The modal result of each button of the program's own message dialog, by bit
// in its fixed button order; Help does not close the dialog and so has none.
int messageDialogButtonResult(int bit);

// Installed by the shell; empty until then.
const MessageDialogHandler& messageDialogHandler();

} // namespace vesk::platform
