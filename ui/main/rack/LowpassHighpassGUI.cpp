/*
 * Constructs the filter page as an EffectUnitPage on the given state with effect index 4.
 */
#include "ui/main/rack/LowpassHighpassGUI.h"

LowpassHighpassGUI::LowpassHighpassGUI (quillon::PluginState* state)
    : EffectUnitPage (state, 4)
{
}
