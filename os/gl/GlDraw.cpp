// The GL device's triangles: the one shader, render states mapped to GL state
// (changed only when they change), clears and the viewport.
#include "os/gl/GlDevice.h"
#include "os/Log.h"

#include "os/RenderDevicePixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace os {

namespace {

// Screen pixels to clip space. The classic pipeline puts pixel centres on
// integer coordinates, GL on half-integers: hence the half-pixel shift. Screen
// y runs down and is GL's window y unchanged (the picture is stored with row 0
// first), so GL's fill rule for the lower edge is the classic top-left rule. The
// clip position is rebuilt from rhw, so GL clips homogeneously and vertices
// behind the eye (negative rhw) are cut at the near plane instead of smearing.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPos;       // x, y, z, rhw
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aUv;
uniform vec2 uScale;                     // 2 / width, 2 / height
out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vUv;
noperspective out vec2 vUvAffine;
void main() {
    float w = 1.0 / aPos.w;
    vec3 ndc = vec3((aPos.x + 0.5) * uScale.x - 1.0, (aPos.y + 0.5) * uScale.y - 1.0, aPos.z * 2.0 - 1.0);
    gl_Position = vec4(ndc * w, w);
    vDiffuse = aDiffuse;
    vSpecular = aSpecular;
    vUv = aUv;
    vUvAffine = aUv;
}
)";

// Colour is built in a fixed order: texture blend, specular, fog, alpha test. The test therefore
// sees alpha as the texture blend left it. The fog factor travels in the specular alpha: 1 keeps
// the colour, 0 gives pure fog, and 0.25 keeps a quarter of it. Alpha is rounded to a whole number
// before it is compared, so 0.5 becomes floor(128.0) = 128, and equality with uAlphaRef is exact.
const char* const kFragmentShader = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vUv;
noperspective in vec2 vUvAffine;
uniform sampler2D uTex;
uniform int uTexMode;        // 0 none, 1 texture without alpha, 2 texture with alpha
uniform int uTexBlend;       // 1 decal, 2 modulate, 3 decal alpha, 4 modulate alpha
uniform int uPerspective;
uniform int uAlphaFunc;      // 1 never .. 8 always
uniform float uAlphaRef;     // 0 .. 255
uniform int uFog;
uniform vec3 uFogColour;
uniform int uSpecular;
out vec4 fragColour;
void main() {
    vec4 c = vDiffuse;
    if (uTexMode != 0) {
        vec4 t = texture(uTex, uPerspective != 0 ? vUv : vUvAffine);
        bool texAlpha = uTexMode == 2;
        if (uTexBlend == 1) {
            c = vec4(t.rgb, texAlpha ? t.a : vDiffuse.a);
        } else if (uTexBlend == 3) {
            c = vec4(mix(vDiffuse.rgb, t.rgb, t.a), vDiffuse.a);
        } else if (uTexBlend == 4) {
            c = t * vDiffuse;
        } else {
            c = vec4(t.rgb * vDiffuse.rgb, texAlpha ? t.a : vDiffuse.a);
        }
    }
    if (uSpecular != 0) c.rgb = min(c.rgb + vSpecular.rgb, vec3(1.0));
    if (uFog != 0) {
        float f = vSpecular.a;
        c.rgb = f * c.rgb + (1.0 - f) * uFogColour;
    }
    if (uAlphaFunc != 8) {
        float a = floor(c.a * 255.0 + 0.5);
        bool pass;
        if (uAlphaFunc == 1) pass = false;
        else if (uAlphaFunc == 2) pass = a < uAlphaRef;
        else if (uAlphaFunc == 3) pass = a == uAlphaRef;
        else if (uAlphaFunc == 4) pass = a <= uAlphaRef;
        else if (uAlphaFunc == 5) pass = a > uAlphaRef;
        else if (uAlphaFunc == 6) pass = a != uAlphaRef;
        else pass = a >= uAlphaRef;
        if (!pass) discard;
    }
    fragColour = c;
}
)";

// Returns 0 on failure, after logging the driver's message, cut at 1023 characters. On success the
// caller owns the shader and has to delete it.
GLuint Compile(GLenum type, const char* source) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        os::Log(os::LogLevel::Error, "render", "shader: %s", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// A value outside the list compares as always, so a bad depth function lets pixels through instead
// of hiding them.
GLenum CompareToGl(uint32_t f) {
    switch (f) {
    case CMP_NEVER: return GL_NEVER;
    case CMP_LESS: return GL_LESS;
    case CMP_EQUAL: return GL_EQUAL;
    case CMP_LESSEQUAL: return GL_LEQUAL;
    case CMP_GREATER: return GL_GREATER;
    case CMP_NOTEQUAL: return GL_NOTEQUAL;
    case CMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The default covers one as a factor and also unknown values. The same table serves source and
// destination.
GLenum BlendToGl(uint32_t b) {
    switch (b) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
    }
}

// GL names the filter inside a level first and the one between levels last; the classic names have
// it the other way round. FILTER_LINEARMIPNEAREST thus blends between two levels but takes the
// nearest texel in each, which is GL_NEAREST_MIPMAP_LINEAR.
GLenum MinFilterToGl(uint32_t f) {
    switch (f) {
    case FILTER_LINEAR: return GL_LINEAR;
    case FILTER_MIPNEAREST: return GL_NEAREST_MIPMAP_NEAREST;
    case FILTER_MIPLINEAR: return GL_LINEAR_MIPMAP_NEAREST;
    case FILTER_LINEARMIPNEAREST: return GL_NEAREST_MIPMAP_LINEAR;
    case FILTER_LINEARMIPLINEAR: return GL_LINEAR_MIPMAP_LINEAR;
    default: return GL_NEAREST;
    }
}

// Magnifying uses no mip levels, so just the part of the value that filters inside a level counts.
// FILTER_LINEARMIPNEAREST gives GL_NEAREST here.
GLenum MagFilterToGl(uint32_t f) {
    return (f == FILTER_LINEAR || f == FILTER_MIPLINEAR || f == FILTER_LINEARMIPLINEAR) ? GL_LINEAR : GL_NEAREST;
}

// Unknown address modes repeat the texture.
GLenum AddressToGl(uint32_t a) {
    switch (a) {
    case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// The shader divides by rhw. With the lower bound of 1e-30 the quotient stays within 1e30, inside
// a float's range of about 3.4e38. The bound is on the absolute value, so a negative rhw passes
// and is left to GL's clipping.
inline bool VertexUsable(const TLVertex& v) {
    // A zero or non-finite rhw has no position in clip space.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
           std::fabs(v.rhw) >= 1e-30f && std::fabs(v.x) < 1e9f && std::fabs(v.y) < 1e9f;
}

}  // namespace

// Builds the program, vertex array, buffers and sampler and leaves them all bound. ApplyStates and
// DrawIndexed set uniforms, upload and draw without binding them again, so code that binds others
// on this context has to put these back. CreateDevice3D calls this while program_ is 0.
bool GlRenderDevice::BuildProgram() {
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vs == 0 || fs == 0) {
        if (vs != 0) glDeleteShader(vs);
        if (fs != 0) glDeleteShader(fs);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    // The output's location takes effect at link time, so this has to come before glLinkProgram.
    glBindFragDataLocation(program_, 0, "fragColour");
    glLinkProgram(program_);
    // A deleted shader lives on while it is attached to a program, so both can be let go here
    // whether or not the link succeeded. They vanish with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        char log[1024] = {};
        glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        os::Log(os::LogLevel::Error, "render", "program: %s", log);
        glDeleteProgram(program_);
        // Zero makes the next CreateDevice3D try the build again.
        program_ = 0;
        return false;
    }
    loc_.scale = glGetUniformLocation(program_, "uScale");
    loc_.texMode = glGetUniformLocation(program_, "uTexMode");
    loc_.texBlend = glGetUniformLocation(program_, "uTexBlend");
    loc_.perspective = glGetUniformLocation(program_, "uPerspective");
    loc_.alphaFunc = glGetUniformLocation(program_, "uAlphaFunc");
    loc_.alphaRef = glGetUniformLocation(program_, "uAlphaRef");
    loc_.fog = glGetUniformLocation(program_, "uFog");
    loc_.fogColour = glGetUniformLocation(program_, "uFogColour");
    loc_.specular = glGetUniformLocation(program_, "uSpecular");
    loc_.tex = glGetUniformLocation(program_, "uTex");
    // glUniform calls write to the program in use, so it is made current before the first one.
    // Unit 0 here must agree with the unit the sampler is bound to and with the active texture
    // below.
    glUseProgram(program_);
    glUniform1i(loc_.tex, 0);

    glGenVertexArrays(1, &vao_);
    // The vertex array comes first because it records the element buffer and the attribute layout
    // set below. The array buffer itself is not part of it: each glVertexAttribPointer call notes
    // the buffer bound at that moment.
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    // The offsets below mirror TLVertex: four floats fill bytes 0 to 15, the diffuse word sits at
    // 16, the specular word at 20 and the two texture coordinates at 24. A change to the struct
    // has to be made here as well.
    const GLsizei stride = sizeof(TLVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    // ARGB words lie in memory as B, G, R, A: the BGRA size reads them as rgba.
    glEnableVertexAttribArray(1);
    // Normalised bytes arrive in the shader as 0 to 1: the word 0x80FF0000 becomes red 1, green 0,
    // blue 0 and alpha 128/255, about 0.502.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(16));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(20));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));

    // A bound sampler object overrides the filter and wrap settings of the texture on its unit.
    // ApplyStates can therefore set them once for whichever texture is drawn.
    glGenSamplers(1, &sampler_);
    glBindSampler(0, sampler_);
    glActiveTexture(GL_TEXTURE0);
    // Rows of 16-bit texels start on even bytes. With GL's default of 4, a row of three such
    // texels would be read as 8 bytes instead of 6 and the picture would slant.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    return true;
}

// Puts the recorded states back to their defaults and forgets what GL was told, so the next draw
// sends the settings again. The framebuffer and texture bindings are carried over, because nothing
// here changes them in GL.
void GlRenderDevice::ResetStates() {
    for (uint32_t s = 0; s < kRenderStateCount; ++s) states_[s] = DefaultRenderState(s);
    // What GL holds is unknown to the shadow until set once.
    const GLuint fbo = gl_.drawFbo;
    const GLuint tex = gl_.boundTexture;
    gl_ = GlShadow{};
    gl_.drawFbo = fbo;
    gl_.boundTexture = tex;
    statesDirty_ = true;
}

// Only records the value; GL hears of it when ApplyStates runs for the next draw. An unknown state
// is ignored and still reported as success, and GetRenderState answers 0 for it.
int32_t GlRenderDevice::SetRenderState(uint32_t state, uint32_t value) {
    if (state >= kRenderStateCount) return kRenderOk;
    if (states_[state] != value) {
        states_[state] = value;
        statesDirty_ = true;
    }
    // The combined address state sets both axes.
    if (state == RS_TEXTUREADDRESS) {
        // This runs even when the combined value did not change. If the combined state is clamp, U
        // alone is then set to wrap, and the combined state is set to clamp again, U still has to
        // return to clamp. The recursion is one level deep, since the axis states do not come back
        // here.
        SetRenderState(RS_TEXTUREADDRESSU, value);
        SetRenderState(RS_TEXTUREADDRESSV, value);
    }
    return kRenderOk;
}

// Answers from the recorded states, which may be ahead of what GL holds until the next draw.
uint32_t GlRenderDevice::GetRenderState(uint32_t state) {
    return state < kRenderStateCount ? states_[state] : 0;
}

// The shadow follows the draw binding. Code that binds another framebuffer directly must correct
// drawFbo, as Present does, or this call is skipped and drawing goes to the wrong target. The read
// binding is not tracked, so code that reads or blits binds its source itself.
void GlRenderDevice::BindBackBuffer() {
    if (gl_.drawFbo != backFbo_) {
        glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
        gl_.drawFbo = backFbo_;
    }
}

// The mask also governs glClear, which is why Clear and CreateDepthBuffer switch it on before they
// clear depth. The comparison is made as int, so a shadow value that is neither 0 nor 1 forces the
// GL call.
void GlRenderDevice::SetDepthMask(bool on) {
    if (gl_.depthMask != static_cast<int>(on)) {
        glDepthMask(on ? GL_TRUE : GL_FALSE);
        gl_.depthMask = on;
    }
}

// The scissor cuts clears and framebuffer blits as well as triangles. Work on a whole buffer
// therefore switches it off first.
void GlRenderDevice::SetScissorEnabled(bool on) {
    if (gl_.scissor != static_cast<int>(on)) {
        if (on) glEnable(GL_SCISSOR_TEST);
        else glDisable(GL_SCISSOR_TEST);
        gl_.scissor = on;
    }
}

// GL rejects a negative width or height, so an inverted rectangle becomes an empty box. No flip of
// y is needed, because row 0 is the top row in the back buffer.
void GlRenderDevice::ApplyScissor(const Rect& r) {
    SetScissorEnabled(true);
    if (!(gl_.scissorBox == r)) {
        glScissor(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
        gl_.scissorBox = r;
    }
}

// A rectangle that fails the bounds check leaves the old viewport in place. No dirty flag is
// needed, because ApplyStates sets the scissor from viewport_ on every draw.
int32_t GlRenderDevice::SetViewport(const Rect& rect) {
    if (!RectInside(rect, width_, height_)) return kRenderInvalidArg;
    viewport_ = rect;
    return kRenderOk;
}

// glClear ignores GL's viewport, so the area is limited by the scissor instead: the wanted
// rectangle cut to the current viewport. An empty overlap counts as success.
int32_t GlRenderDevice::Clear(const Rect& rect, uint32_t flags, uint32_t argb, float z) {
    if (backFbo_ == 0) return kRenderFail;
    if (primaryLost_) return kRenderSurfaceLost;
    MakeCurrent();
    const Rect r{std::max(rect.left, viewport_.left), std::max(rect.top, viewport_.top),
                 std::min(rect.right, viewport_.right), std::min(rect.bottom, viewport_.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return kRenderOk;
    BindBackBuffer();
    ApplyScissor(r);
    GLbitfield mask = 0;
    if ((flags & kClearTarget) != 0) {
        // The top byte of argb is not used: 0x80FF8000 clears to red 1, green 0.502 and blue 0.
        // The alpha of 1 matches what the buffer holds, and the colour mask keeps alpha from being
        // written in any case.
        glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(argb & 0xFF) / 255.0f, 1.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kClearZBuffer) != 0 && depthRb_ != 0) {
        // With the mask off, glClear would leave the depth values untouched.
        SetDepthMask(true);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
        statesDirty_ = true;  // the depth mask follows the states again at the next draw
    }
    if (mask != 0) glClear(mask);
    return kRenderOk;
}

// Brings GL in line with the recorded states before a draw. It needs the context current and the
// program in use, as BuildProgram leaves it. The first part runs on every draw; the rest runs when
// a state has changed, and even then a GL call is made just where the value differs from the
// shadow.
void GlRenderDevice::ApplyStates() {
    BindBackBuffer();
    ApplyScissor(viewport_);
    // Clip space always spans the whole back buffer; the viewport only clips.
    if (gl_.viewW != static_cast<int>(width_) || gl_.viewH != static_cast<int>(height_)) {
        glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
        gl_.viewW = static_cast<int>(width_);
        gl_.viewH = static_cast<int>(height_);
    }
    // In a buffer 640 wide the scale is 0.003125, and x = 319.5 gives 320 * 0.003125 - 1 = 0, the
    // middle of the screen. The sizes are not zero here, because DrawIndexed refuses to draw
    // without a back buffer.
    const float sx = 2.0f / static_cast<float>(width_), sy = 2.0f / static_cast<float>(height_);
    if (sx != gl_.scaleX || sy != gl_.scaleY) {
        glUniform2f(loc_.scale, sx, sy);
        gl_.scaleX = sx;
        gl_.scaleY = sy;
    }
    // Texture uploads and surface blits bind other textures to the unit, so
    // the stage's texture and its type are checked on every draw.
    int texMode = 0;
    // A handle that is unknown, or whose GL texture is gone, leaves texMode at 0, and the triangle
    // is drawn in its vertex colours. RGB565 has no alpha channel, so the shader then takes alpha
    // from the vertex.
    if (boundTexture_ != 0) {
        auto it = textures_.find(boundTexture_);
        if (it != textures_.end() && it->second.gl != 0) {
            texMode = it->second.desc.format == TextureFormat::RGB565 ? 1 : 2;
            if (gl_.boundTexture != it->second.gl) {
                glBindTexture(GL_TEXTURE_2D, it->second.gl);
                gl_.boundTexture = it->second.gl;
            }
        }
    }
    if (texMode != gl_.texMode) {
        glUniform1i(loc_.texMode, texMode);
        gl_.texMode = texMode;
    }
    // Buffer size, viewport and texture can change without setting the dirty flag, so they are
    // handled above this exit. Settings that depend on nothing but render states belong below it.
    if (!statesDirty_) return;
    statesDirty_ = false;

    // Without a depth buffer the test stays off whatever RS_ZENABLE says. CreateDepthBuffer marks
    // the states dirty so that this is worked out again.
    const bool depthOn = depthRb_ != 0 && states_[RS_ZENABLE] != 0;
    if (gl_.depthTest != static_cast<int>(depthOn)) {
        if (depthOn) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        gl_.depthTest = depthOn;
    }
    const int depthFunc = static_cast<int>(CompareToGl(states_[RS_ZFUNC]));
    if (gl_.depthFunc != depthFunc) {
        glDepthFunc(static_cast<GLenum>(depthFunc));
        gl_.depthFunc = depthFunc;
    }
    SetDepthMask(states_[RS_ZWRITEENABLE] != 0);

    const bool blendOn = states_[RS_ALPHABLENDENABLE] != 0;
    if (gl_.blend != static_cast<int>(blendOn)) {
        if (blendOn) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        gl_.blend = blendOn;
    }
    // glBlendFunc sets both factors together, so a change in either one sends both.
    const int src = static_cast<int>(BlendToGl(states_[RS_SRCBLEND]));
    const int dst = static_cast<int>(BlendToGl(states_[RS_DESTBLEND]));
    if (gl_.blendSrc != src || gl_.blendDst != dst) {
        glBlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
        gl_.blendSrc = src;
        gl_.blendDst = dst;
    }

    // Screen y runs down while GL counts windings with y up: a triangle that is
    // counter-clockwise on screen is clockwise (a back face) to GL.
    const uint32_t cullMode = states_[RS_CULLMODE];
    // The screen points (0,0), (0,10), (10,0) run counter-clockwise to the eye, but with y up GL
    // sees them clockwise. CULL_CCW therefore removes GL's back faces. A mode other than the two
    // culls nothing.
    const int cull = cullMode == CULL_CCW ? 1 : cullMode == CULL_CW ? 2 : 0;
    if (gl_.cull != cull) {
        if (cull == 0) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            glCullFace(cull == 1 ? GL_BACK : GL_FRONT);
        }
        gl_.cull = cull;
    }

    const int minF = static_cast<int>(MinFilterToGl(states_[RS_TEXTUREMIN]));
    const int magF = static_cast<int>(MagFilterToGl(states_[RS_TEXTUREMAG]));
    if (gl_.minFilter != minF) {
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, minF);
        gl_.minFilter = minF;
    }
    if (gl_.magFilter != magF) {
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, magF);
        gl_.magFilter = magF;
    }
    const int wrapS = static_cast<int>(AddressToGl(states_[RS_TEXTUREADDRESSU]));
    const int wrapT = static_cast<int>(AddressToGl(states_[RS_TEXTUREADDRESSV]));
    if (gl_.wrapS != wrapS) {
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, wrapS);
        gl_.wrapS = wrapS;
    }
    if (gl_.wrapT != wrapT) {
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, wrapT);
        gl_.wrapT = wrapT;
    }

    // The number goes to the shader unchanged. There 1, 3 and 4 have branches of their own and
    // other values modulate.
    const int texBlend = static_cast<int>(states_[RS_TEXTUREMAPBLEND]);
    if (gl_.texBlend != texBlend) {
        glUniform1i(loc_.texBlend, texBlend);
        gl_.texBlend = texBlend;
    }
    const int persp = states_[RS_TEXTUREPERSPECTIVE] != 0 ? 1 : 0;
    if (gl_.perspective != persp) {
        glUniform1i(loc_.perspective, persp);
        gl_.perspective = persp;
    }
    // A disabled alpha test is sent as "always", which the shader skips, so it needs no switch of
    // its own. The clamp keeps bad values in the shader's range: 0 becomes never and 12 becomes
    // always.
    const int alphaFunc = states_[RS_ALPHATESTENABLE] != 0
                              ? static_cast<int>(std::clamp<uint32_t>(states_[RS_ALPHAFUNC], CMP_NEVER, CMP_ALWAYS))
                              : static_cast<int>(CMP_ALWAYS);
    if (gl_.alphaFunc != alphaFunc) {
        glUniform1i(loc_.alphaFunc, alphaFunc);
        gl_.alphaFunc = alphaFunc;
    }
    // Only the low byte counts, so 0x180 is taken as 128. It stays on the 0 to 255 scale because
    // the shader scales alpha up to match.
    const float alphaRef = static_cast<float>(states_[RS_ALPHAREF] & 0xFF);
    if (gl_.alphaRef != alphaRef) {
        glUniform1f(loc_.alphaRef, alphaRef);
        gl_.alphaRef = alphaRef;
    }
    const int fog = states_[RS_FOGENABLE] != 0 ? 1 : 0;
    if (gl_.fog != fog) {
        glUniform1i(loc_.fog, fog);
        gl_.fog = fog;
    }
    const uint32_t fc = states_[RS_FOGCOLOR];
    const float fr = static_cast<float>((fc >> 16) & 0xFF) / 255.0f;
    const float fg = static_cast<float>((fc >> 8) & 0xFF) / 255.0f;
    const float fb = static_cast<float>(fc & 0xFF) / 255.0f;
    if (fr != gl_.fogR || fg != gl_.fogG || fb != gl_.fogB) {
        glUniform3f(loc_.fogColour, fr, fg, fb);
        gl_.fogR = fr;
        gl_.fogG = fg;
        gl_.fogB = fb;
    }
    // This switches just the added colour. The fog factor in the specular alpha is used even when
    // specular is off.
    const int specularOn = states_[RS_SPECULARENABLE] != 0 ? 1 : 0;
    if (gl_.specular != specularOn) {
        glUniform1i(loc_.specular, specularOn);
        gl_.specular = specularOn;
    }
}

// Draws lists, strips and fans alike as a GL triangle list. Triangles that use an unusable vertex
// or an index out of range are dropped one by one and the rest of the draw goes ahead. Empty input
// succeeds without drawing, and this is decided before the primitive type is checked.
int32_t GlRenderDevice::DrawIndexed(uint32_t primitiveType, const TLVertex* vertices, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount, uint32_t) {
    if (!device3D_ || backFbo_ == 0) return kRenderFail;
    if (primaryLost_) return kRenderSurfaceLost;
    if (vertices == nullptr || indices == nullptr || vertexCount == 0 || indexCount < 3) return kRenderOk;
    if (primitiveType != PT_TRIANGLELIST && primitiveType != PT_TRIANGLESTRIP && primitiveType != PT_TRIANGLEFAN) {
        return kRenderInvalidArg;
    }
    // A 16-bit index reaches no further than vertex 65535, so later vertices could not be used.
    vertexCount = std::min<uint32_t>(vertexCount, 65536);

    // Check every vertex and index once; only a draw with something bad in it
    // (or a strip or fan) pays for an index list of its own.
    bool allUsable = true;
    vertexOk_.resize(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const bool ok = VertexUsable(vertices[i]);
        vertexOk_[i] = ok ? 1 : 0;
        allUsable = allUsable && ok;
    }
    const uint16_t* drawIndices = indices;
    // Leftover indices of a list are dropped: 8 indices draw 6.
    uint32_t drawCount = indexCount - indexCount % 3;
    bool rebuild = primitiveType != PT_TRIANGLELIST || !allUsable;
    // The rebuild loop checks indices itself, so this scan is needed just for lists that might be
    // sent as they are. It stops at drawCount, since the leftovers are not drawn.
    if (!rebuild) {
        for (uint32_t i = 0; i < drawCount; ++i) {
            if (indices[i] >= vertexCount) {
                rebuild = true;
                break;
            }
        }
    }
    if (rebuild) {
        scratchIndices_.clear();
        // A strip or fan of 5 indices holds 3 triangles. The early return for fewer than 3 indices
        // keeps the subtraction from wrapping round.
        const uint32_t triangles = primitiveType == PT_TRIANGLELIST ? indexCount / 3 : indexCount - 2;
        for (uint32_t t = 0; t < triangles; ++t) {
            uint16_t a, b, c;
            if (primitiveType == PT_TRIANGLELIST) {
                a = indices[t * 3];
                b = indices[t * 3 + 1];
                c = indices[t * 3 + 2];
            } else if (primitiveType == PT_TRIANGLESTRIP) {
                // Every second strip triangle is turned back to the strip's winding.
                a = indices[t + ((t & 1) != 0 ? 1 : 0)];
                // For t = 1 the order is index 2, 1, 3 instead of 1, 2, 3, so that culling treats
                // it like its neighbours.
                b = indices[t + ((t & 1) != 0 ? 0 : 1)];
                c = indices[t + 2];
            } else {
                // All triangles of a fan share its first index: 0, 1, 2, then 0, 2, 3.
                a = indices[0];
                b = indices[t + 1];
                c = indices[t + 2];
            }
            // The range check comes first because the next line uses these values to index
            // vertexOk_. Skipping a strip triangle does not upset the winding of later ones, since
            // that depends on t and not on how many were kept.
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
            if (vertexOk_[a] == 0 || vertexOk_[b] == 0 || vertexOk_[c] == 0) continue;
            scratchIndices_.push_back(a);
            scratchIndices_.push_back(b);
            scratchIndices_.push_back(c);
        }
        drawIndices = scratchIndices_.data();
        drawCount = static_cast<uint32_t>(scratchIndices_.size());
    }
    if (drawCount == 0) return kRenderOk;

    MakeCurrent();
    ApplyStates();
    // glBufferData copies the data, so the caller's arrays and scratchIndices_ are free again on
    // return. It also gives the buffer new storage, so GL need not wait for an earlier draw that
    // still reads the old one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(TLVertex)), vertices, GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(drawCount * sizeof(uint16_t)), drawIndices,
                 GL_STREAM_DRAW);
    // With an element buffer bound, the last argument is a byte offset into it, so nullptr means
    // its start.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(drawCount), GL_UNSIGNED_SHORT, nullptr);
    return kRenderOk;
}

}  // namespace os
