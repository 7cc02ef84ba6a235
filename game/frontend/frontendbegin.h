// The front end's one reset, apart from the modules it resets so that none of them includes it.
#pragma once

// The state the front end's modules keep from start to start (the shared page-ready flag and NUMLOCK,
// the start's own, the menu engine's, the language, main menu and set-up pages, the title's pen, the
// championship saves, the colour scheme, and what ForgetFrontEndHeap forgets) as at process start. The shell
// runs it as a run begins, the tests as a case does; each front-end start (InitFrontend) resets its screens'
// own state on top.
void BeginFrontEnd();

// What the front end holds on the heap (its open pack, its images, the page roll's spans and the blend
// table) closed and forgotten, before that heap is made again; the settings and pages stay.
void ForgetFrontEndHeap();
