// Message boxes as a player meets them: the text is spoken with the keys that answer it and
// drawn over the scene in a framed panel until the box is answered (Enter or Y for yes, Esc
// or N for no).
#pragma once

class CStaticMessage;

namespace box_presenter {
// What is said after the box's text: the keys it shows.
extern const char* const kYesNoKeysSaid;
extern const char* const kOkKeySaid;
void Install();
// Draws the open box, if any; called last in layer 3.
void Draw();
}  // namespace box_presenter
