#pragma once

// Makes the C++ side known to the screens as the module Tessel.Core: the `App` singleton and the
// controller types that screens receive as properties.
// Runs once per process; later calls do nothing.
void registerQmlTypes();
