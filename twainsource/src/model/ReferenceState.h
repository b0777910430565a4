#pragma once
// The shading references of the current camera as the live image and the
// capture use them: whether a black and a white reference are in the
// camera, whether shading is to be applied, and the references' counts.
struct CReferenceState {
    bool m_bBlackRefValid = false;
    bool m_bWhiteRefValid = false;
    bool m_bShadingFlag = true;
    int m_nShadingRefs[4] = {};
};
