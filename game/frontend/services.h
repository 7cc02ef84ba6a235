// What the front end serves the layers below it: the race's table of front-end services (display
// modes, championship save slots) and the record tables' reset.
#pragma once

// Once at start-up.
void RegisterFrontEndServices();
