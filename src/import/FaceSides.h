#pragma once
// Which faces of a material are drawn, and how a back face is lit.

enum class FaceSides {
    Unculled,    // both drawn, each lit by the normal as stored (OBJ)
    FrontOnly,   // back faces culled (a single-sided glTF material)
    BothSides,   // a back face lit with its normal reversed (a double-sided glTF material)
};
