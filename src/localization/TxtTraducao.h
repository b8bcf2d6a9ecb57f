#pragma once
// A translatable label: when its scene starts, the text widget on the same object shows the
// translation of `key`, or keeps its own text when the table has no such key.
#include <string>

#include "platform/core/Engine.h"

class TxtTraducao : public zb::Component {
    ZB_COMPONENT(TxtTraducao)
public:
    /// Editor-set: the key of the label's text in the translation table.
    std::string key;

    void Reflect(zb::Fields& f) override { f("key", key); }
    void Awake() override;
};
