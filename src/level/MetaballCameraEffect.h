#pragma once
// Draws the gas bodies as one soft mass. It sits on the camera that sees only the gas bodies'
// layer and works on that camera's image, on the CPU:
//   1. the image is reduced to a quarter of its width and height with a four-tap filter at
//      offsets (+-1, +-1) texels;
//   2. it is blurred `iterations` times, pass i with a four-tap cone filter at offsets
//      (+-(0.5 + i * blurSpread), +-(0.5 + i * blurSpread)) texels of the reduced image;
//   3. the cut-out: where the blurred cover passes `corte` the gas is drawn, with a soft rim,
//      elsewhere the image stays clear, so the scene that `bgCamera` drew (the background)
//      shows through. The renderer lays the result over that background.
// Only gas leaves gas: the effect tells its camera how far it spreads the drawn bodies, so that
// it is handed just the image around them. The work buffers are kept between frames and reused.
#include <cstdint>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"

class MetaballCameraEffect : public zb::Component {
    ZB_COMPONENT(MetaballCameraEffect)
public:
    static constexpr int kMaxIteracoes = 16;         ///< blur passes a frame, at most
    static constexpr float kMaxBlurSpread = 64.0f;   ///< texels of the reduced image, either sign

    /// Blur passes over the reduced image.
    int iterations = 3;
    /// Growth of the blur offset per pass, texels of the reduced image.
    float blurSpread = 0.6f;
    /// The camera that draws the rest of the scene, under the gas.
    zb::Weak<zb::Camera> bgCamera;
    /// Cover (0 to 1) from which the blurred gas counts as gas: the cut-out threshold.
    float corte = 0.3f;
    /// Width of the soft rim around the cut-out, in cover.
    float borda = 0.12f;
    /// Colour of the gas mass (alpha: its opacity).
    zb::Color corGas{0.55f, 0.85f, 0.25f, 0.85f};

    void Reflect(zb::Fields& f) override;
    /// Refuses more passes than kMaxIteracoes or a spread beyond kMaxBlurSpread: each pass runs
    /// over the whole reduced image every frame.
    std::string Validate() const override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    /// Settings of one run of the effect.
    struct Ajustes {
        int iterations = 3;
        float blurSpread = 0.6f;
        float corte = 0.3f;
        float borda = 0.12f;
        zb::Color corGas{0.55f, 0.85f, 0.25f, 0.85f};
    };
    /// Reusable work buffers of the effect.
    struct Buffers {
        std::vector<float> a, b;        // cover of the reduced image, two buffers for the passes
        std::vector<std::uint8_t> vazio;  // reduced cells with no gas near them
        std::vector<int> coluna;          // reduced column of each screen column
        std::vector<float> peso;          // and its weight toward the next one
        std::vector<float> linha;         // cover of one screen row at each reduced column
        std::vector<int> inicioCelula;    // first screen column of each reduced column, then W
        std::vector<std::uint8_t> linhaVazia;  // reduced rows with no gas near them
    };
    /// Runs the effect from `source` into `destination` (same size). A source under 4 x 4
    /// pixels is copied unchanged. A source at a lower resolution than the screen
    /// (`source.scale` 0.25, 0.5 or 0.75, as a small window is given) is reduced by 1, 2 or 3
    /// instead of 4, so that the blur works on the same grid and the gas keeps its shape.
    static void Aplicar(const zb::PixelView& source, zb::PixelView& destination, const Ajustes& ajustes, Buffers& buffers);
    /// How far from the drawn bodies, in pixels, the effect can put gas with `ajustes`: beyond
    /// it the result is clear.
    static int Alcance(const Ajustes& ajustes);

private:
    Ajustes AjustesAtuais() const;
    void AjustarCamera();
    Buffers buffers_;
    zb::Weak<zb::Camera> camera_;
};
