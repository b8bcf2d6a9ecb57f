#pragma once
// The parts of a level button on the level map that the screen fills in: its number and its picture.
#include "platform/core/Engine.h"
#include "platform/ui/Widgets.h"

class BotaoFases : public zb::Component {
    ZB_COMPONENT(BotaoFases)
public:
    /// The level number shown on the button.
    zb::Weak<zb::Text> NumeroFase;
    /// The button's picture; its own sprite is the locked look.
    zb::Weak<zb::Image> ImgBtn;

    void Reflect(zb::Fields& f) override {
        f("NumeroFase", NumeroFase);
        f("ImgBtn", ImgBtn);
    }
};
