// Message boxes as a player meets them: the text is spoken with the keys that answer it and
// drawn over the scene in a framed panel until the box is answered (Enter or Y for yes, Esc
// or N for no). Text entries are drawn in the same panel and speak each character typed or
// deleted.
#pragma once

class CStaticMessage;

namespace box_presenter {
void Install();
// Draws the open box, if any; called last in layer 3.
void Draw();
}  // namespace box_presenter
