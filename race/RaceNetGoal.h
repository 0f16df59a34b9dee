// The order of the two cars of a net match. Each game times only its own car, from its own
// green light to its own goal; both games decide from the same two goal times by the same
// rule, so both name the same winner.
#pragma once

namespace net_goal {

// Which car (0, the host's, or 1) is first, or -1 while that cannot be known yet.
// goal[i]: car i's race time at its goal in ms (0 while it has not finished); reached[i]: the
// race time it has been seen to reach; gone[i]: nothing more will come of car i.
// The earlier goal wins; an exact tie goes to the host's car. A car that has not finished
// loses to one whose goal time it has already passed, or once it has gone.
int Winner(const int (&goal)[2], const int (&reached)[2], const bool (&gone)[2]);

}  // namespace net_goal
