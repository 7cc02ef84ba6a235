// Carries the precompiled header the test programs share; it has no cases of its own.
