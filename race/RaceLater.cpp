// The race's calls into the commentary, the weapons, the item boxes and the thunder strikes.
// None of them is in the game yet: each call is made where the race makes it and does
// nothing, so adding one means filling its functions here.
#include "race/ZuvRaceGame.h"

std::string CZuvRaceGame::SayComment(RaceComment, int, int, int) { return std::string(); }
void CZuvRaceGame::ScheduledCommentary(const std::vector<int>&) {}
void CZuvRaceGame::CourseSections() {}
void CZuvRaceGame::AnnounceElapsedTime(CCarMaterial&) {}
void CZuvRaceGame::LoadCommentary() {}
