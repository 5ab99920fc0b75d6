#pragma once
// Shared by the command layer's own files: the registration of the actions each file builds.
#include <memory>
#include <string>
#include <vector>

#include "interact/commands/command_actions.h"

using ActionRegistrations = std::vector<std::unique_ptr<CommandActionRegistrar>>;

// Registers the actions of the command layer's edit, construction and window commands.
void RegisterOwnActions(ActionRegistrations* out);
// Forgets the collection code the online library offers next.
void ForgetLastCollectionCode();
// Registers the actions of the command layer's constructions.
void RegisterConstructionActions(ActionRegistrations* out);
// Registers the Edit menu's Cut, Copy, Paste and Clear and the Other Colour command.
void RegisterEditActions(ActionRegistrations* out);
// Registers the window commands New, Open, Save, Erase Traces and About.
void RegisterMenuItemActions(ActionRegistrations* out);

// The text as one percent-encoded path segment of a link: UTF-8 bytes outside the unreserved characters
// (letters, digits, "-", ".", "_", "~") become %XX.
std::u16string PercentEncodeSegment(const std::u16string& text);
// The pattern with every ^A replaced by the value.
std::u16string ReplaceEscapeA(const std::u16string& pattern, const std::u16string& value);
