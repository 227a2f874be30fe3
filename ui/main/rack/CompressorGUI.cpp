/*
 * Only passes the state and effect index 1 to the EffectUnitPage base.
 */
#include "ui/main/rack/CompressorGUI.h"

CompressorGUI::CompressorGUI (quillon::PluginState* state)
    : EffectUnitPage (state, 1)
{
}
