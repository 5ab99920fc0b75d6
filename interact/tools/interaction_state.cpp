#include "interact/tools/interaction_state.h"

namespace {

// The pointer's state: one for the program, as there is one pointer.
InteractionState gInteractionState = InteractionState::kIdle;

}  // namespace

InteractionState CurrentInteractionState() { return gInteractionState; }

void StoreInteractionState(InteractionState state) { gInteractionState = state; }
