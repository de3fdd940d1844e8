#pragma once
// What the lighting pass puts on screen: the lit picture, one target of
// the G-buffer mapped into the visible range, or a heat map of how many
// lights each tile lists (shaders/gbuffer_view.frag).

enum class GBufferView { Lit, Position, Normal, Diffuse, AmbientSpecular, ListLengths };
constexpr int gBufferViewCount = 6;
