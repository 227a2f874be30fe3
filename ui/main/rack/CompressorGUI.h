#pragma once

#include "ui/main/rack/EffectUnitPage.h"

/** The compressor's page (effect index 1): threshold, attack, release and make-up gain; the
    switch is bound to "CompOn". The input gain ("compInput") has no control here; it keeps its
    value from the state and automation.

    Threads: [message thread]
*/
class CompressorGUI : public EffectUnitPage
{
public:
    explicit CompressorGUI (quillon::PluginState* state);
};
