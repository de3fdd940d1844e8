#pragma once
// What the lighting pass puts on screen: the lit picture, or one target of
// the G-buffer mapped into the visible range (shaders/gbuffer_view.frag).

enum class GBufferView { Lit, Position, Normal, Diffuse, AmbientSpecular };
constexpr int gBufferViewCount = 5;
