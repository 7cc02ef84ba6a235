// Results, points and championship standings.
#pragma once

// The race's results, points and standings, once every human has finished.
void ComputeRaceResults();
