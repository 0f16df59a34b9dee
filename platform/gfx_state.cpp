// The device's state: what the game sets stays in force until it sets it again, and reaches
// GL only before a draw, as far as it changed since the last one.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx_internal.h"

namespace plat::gfx {

using namespace detail;

namespace detail {

// Takes alpha from the top byte, then red, green and blue, and writes them in GL's order:
// 0xFF804000 gives about 0.50, 0.25, 0 and 1.
void ColorToFloats(uint32_t c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = (c >> 24) / 255.0f;
}

// An unlisted value passes every pixel, as it does in AlphaPasses, so the GL and the CPU draws
// agree on it.
unsigned CmpToGl(uint32_t f) {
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

// Every source and operand is set on each call, even those the chosen mode does not read, so
// nothing from an earlier combiner stays in force.
void SetCombiner(uint32_t colorOp, uint32_t alphaOp) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  auto rgb = [](GLenum mode, GLenum s0, GLenum s1, GLenum s2, GLenum op2) {
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, mode);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, s0);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, s1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, s2);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, op2);
  };
  switch (colorOp) {
    case TOP_SELECTARG1: rgb(GL_REPLACE, GL_TEXTURE, GL_PRIMARY_COLOR, GL_TEXTURE, GL_SRC_ALPHA); break;
    case TOP_SELECTARG2:
    case TOP_DISABLE: rgb(GL_REPLACE, GL_PRIMARY_COLOR, GL_TEXTURE, GL_TEXTURE, GL_SRC_ALPHA); break;
    // Interpolation weighs by the texture's alpha: at 0.25 the result is a quarter texture and
    // three quarters primary colour.
    case TOP_BLENDTEXTUREALPHA: rgb(GL_INTERPOLATE, GL_TEXTURE, GL_PRIMARY_COLOR, GL_TEXTURE, GL_SRC_ALPHA); break;
    default: rgb(GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR, GL_TEXTURE, GL_SRC_ALPHA); break;
  }
  // An unlisted alpha operation takes the texture's alpha alone, whereas an unlisted colour
  // operation modulates.
  GLenum amode = GL_REPLACE, a0 = GL_TEXTURE;
  switch (alphaOp) {
    case TOP_SELECTARG2:
    case TOP_DISABLE: a0 = GL_PRIMARY_COLOR; break;
    case TOP_MODULATE: amode = GL_MODULATE; break;
    case TOP_BLENDTEXTUREALPHA: amode = GL_INTERPOLATE; break;
    default: break;
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, amode);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, a0);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GL_SRC_ALPHA);
}

// Each of the two samplers is made at its first use and then kept, so a GL context must be current
// by then. While bound, a sampler overrides the texture's own filter and wrap settings. The linear
// one clamps, so that filtering at a picture's edge does not mix in the opposite edge.
GLuint Sampler(bool linear) {
  static GLuint s[2] = {0, 0};
  GLuint& n = s[linear ? 1 : 0];
  if (!n) {
    glGenSamplers(1, &n);
    glSamplerParameteri(n, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(n, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    GLint wrap = linear ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glSamplerParameteri(n, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(n, GL_TEXTURE_WRAP_T, wrap);
  }
  return n;
}

}  // namespace detail

namespace {
void CvToFloats(const ColorValue& c, float out[4]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}
// Compares bytes, not values: 0.0 and -0.0 count as different, which costs a needless send to GL
// but never misses a change.
bool Same(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }
}  // namespace

Rect Device::Impl::Whole() const { return {0, 0, width, height}; }

// Limits drawing to `own`, to the damage when `clipped` is set, or to what both share; with
// neither, the test is turned off.
void Device::Impl::Scissor(const Rect* own) {
  if (!own && !clipped) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  Rect r = own && clipped ? Intersection(*own, damage) : own ? *own : damage;
  glEnable(GL_SCISSOR_TEST);
  // GL counts rows from the bottom: in a frame 480 high, a rectangle from row 100 to 150 starts at
  // 330 and is 50 high. Rectangles that do not meet may give a negative size, which GL rejects,
  // leaving the old scissor; zero lets no pixel through.
  glScissor(r.left, height - r.bottom, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

// Only stores the matrix; Apply3D finds the change by comparison at the next 3D draw.
void Device::SetTransform(TransformType t, const Matrix& m) {
  switch (t) {
    case TransformType::World: impl_->st.world = m; break;
    case TransformType::View: impl_->st.view = m; break;
    case TransformType::Projection: impl_->st.proj = m; break;
  }
}

const Matrix& Device::GetTransform(TransformType t) const {
  switch (t) {
    case TransformType::World: return impl_->st.world;
    case TransformType::View: return impl_->st.view;
    default: return impl_->st.proj;
  }
}

// One light is held: calls for an index other than 0 are ignored, here and in LightEnable.
void Device::SetLight(int index, const Light& light) {
  if (index == 0) impl_->st.light = light;
}
void Device::LightEnable(int index, bool on) {
  if (index == 0) impl_->st.lightOn = on;
}
void Device::SetMaterial(const Material& m) { impl_->st.material = m; }

void Device::SetRenderState(RenderState s, uint32_t v) {
  auto& st = impl_->st;
  switch (s) {
    case RenderState::CullMode: st.cull = v; break;
    case RenderState::Lighting: st.lighting = v; break;
    case RenderState::ZEnable: st.zenable = v; break;
    case RenderState::AlphaTestEnable: st.alphaTest = v; break;
    // Kept to 0..255 so that dividing by 255 for glAlphaFunc stays within 0..1; 0x1FF is stored,
    // and read back, as 0xFF.
    case RenderState::AlphaRef: st.alphaRef = v & 0xFF; break;
    case RenderState::AlphaFunc: st.alphaFunc = v; break;
    case RenderState::Ambient: st.ambient = v; break;
  }
}

uint32_t Device::GetRenderState(RenderState s) const {
  const auto& st = impl_->st;
  switch (s) {
    case RenderState::CullMode: return st.cull;
    case RenderState::Lighting: return st.lighting;
    case RenderState::ZEnable: return st.zenable;
    case RenderState::AlphaTestEnable: return st.alphaTest;
    case RenderState::AlphaRef: return st.alphaRef;
    case RenderState::AlphaFunc: return st.alphaFunc;
    case RenderState::Ambient: return st.ambient;
  }
  return 0;
}

void Device::SetTexture(int stage, Texture* texture) {
  if (stage == 0) impl_->st.texture = texture;
}

// Any state other than ColorOp is stored as the alpha operation.
void Device::SetTextureStageState(int stage, TextureStageState s, uint32_t v) {
  if (stage != 0) return;
  if (s == TextureStageState::ColorOp) impl_->st.colorOp = v;
  else impl_->st.alphaOp = v;
}

uint32_t Device::GetTextureStageState(int stage, TextureStageState s) const {
  if (stage != 0) return 0;
  return s == TextureStageState::ColorOp ? impl_->st.colorOp : impl_->st.alphaOp;
}

void Device::GetDeviceCaps(Caps* caps) const {
  caps->alphaCmpCaps = 0xFF;
  if (impl_->noAlphaGe) caps->alphaCmpCaps &= ~static_cast<uint32_t>(PCMPCAPS_GREATEREQUAL);
}

void Device::SetFVF(uint32_t fvf) { impl_->st.fvf = fvf; }

// Brings GL in line with `st` by comparing it with `applied`, the state of the last 3D draw. That
// copy holds only while nothing else changes GL: Begin2D clears `appliedValid`, and the next call
// here sends everything.
void Device::Impl::Apply3D() {
  detail::MakeCurrent();
  // Only what changed since the last 3D draw goes to GL: the software rasteriser pays for
  // every state change, and most draws of a frame change only the world matrix.
  const bool full = !appliedValid;
  const State& a = applied;
  if (full) {
    // These are the same for all 3D draws, so they are sent only on a full pass, which also undoes
    // what the 2D draws changed.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    Scissor(nullptr);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_COLOR_MATERIAL);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glCullFace(GL_BACK);
  }
  if (full || !Same(&a.proj, &st.proj, sizeof(Matrix))) {
    glMatrixMode(GL_PROJECTION);
    // The matrices are stored by rows for row vectors, with the translation in m[3]; GL reads the
    // same memory by columns for column vectors, so no transposing is needed.
    glLoadMatrixf(&st.proj.m[0][0]);
  }
  glMatrixMode(GL_MODELVIEW);
  // A changed view also counts: GL transforms the light's position by the matrix loaded when it is
  // set, so an unchanged light must be sent again.
  bool lightChanged = full || !Same(&a.view, &st.view, sizeof(Matrix)) || a.lightOn != st.lightOn ||
                      !Same(&a.light, &st.light, sizeof(Light));
  if (lightChanged) {
    // The light is given in world space: place it under the view alone.
    glLoadMatrixf(&st.view.m[0][0]);
    if (st.lightOn) {
      glEnable(GL_LIGHT0);
      float d[4], s[4] = {0, 0, 0, 0}, am[4];
      CvToFloats(st.light.diffuse, d);
      CvToFloats(st.light.ambient, am);
      // GL wants the direction towards the light, and a fourth component of 0 makes it
      // directional: light shining along (0, -1, 0) is given as (0, 1, 0, 0).
      Vec3 to = -st.light.direction;
      float pos[4] = {to.x, to.y, to.z, 0};
      glLightfv(GL_LIGHT0, GL_DIFFUSE, d);
      glLightfv(GL_LIGHT0, GL_SPECULAR, s);  // no highlights unless asked
      glLightfv(GL_LIGHT0, GL_AMBIENT, am);
      glLightfv(GL_LIGHT0, GL_POSITION, pos);
    } else {
      glDisable(GL_LIGHT0);
    }
  }
  // Loaded on every call and after the light, whose block leaves the view alone in the modelview
  // matrix.
  Matrix wv = st.world * st.view;
  glLoadMatrixf(&wv.m[0][0]);
  if (full || a.lighting != st.lighting) {
    if (st.lighting) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
  }
  if (full || a.ambient != st.ambient) {
    float amb[4];
    ColorToFloats(st.ambient, amb);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
  }
  if (full || !Same(&a.material, &st.material, sizeof(Material))) {
    float md[4], ma[4], me[4], ms[4] = {0, 0, 0, 1};
    CvToFloats(st.material.diffuse, md);
    CvToFloats(st.material.ambient, ma);
    CvToFloats(st.material.emissive, me);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, md);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ma);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, me);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, ms);
    // GL rejects a shininess outside 0..128 and would keep the previous material's.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(st.material.power, 0.0f, 128.0f));
  }
  if (full || a.cull != st.cull) {
    if (st.cull == CULL_NONE) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      // CULL_CCW removes what the viewer sees counter-clockwise: clockwise is the front.
      glFrontFace(st.cull == CULL_CCW ? GL_CW : GL_CCW);
    }
  }
  if (full || a.zenable != st.zenable) {
    if (st.zenable) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
  }
  if (full || a.alphaTest != st.alphaTest || a.alphaFunc != st.alphaFunc || a.alphaRef != st.alphaRef) {
    if (st.alphaTest) {
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(CmpToGl(st.alphaFunc), st.alphaRef / 255.0f);
    } else {
      glDisable(GL_ALPHA_TEST);
    }
  }
  bool textured = st.texture && st.colorOp != TOP_DISABLE;
  if (textured) {
    // The same texture object is not enough: its GL name may have changed or its texels may be
    // marked dirty, and either sends it through BindTextureGl again.
    bool same = !full && a.texture == st.texture && appliedTex != 0 && st.texture->impl().gl == appliedTex &&
                a.colorOp == st.colorOp && a.alphaOp == st.alphaOp && !st.texture->impl().dirty;
    if (!same) {
      glEnable(GL_TEXTURE_2D);
      detail::BindTextureGl(st.texture);
      // Textures sample the nearest texel unless told otherwise.
      glBindSampler(0, Sampler(false));
      SetCombiner(st.colorOp, st.alphaOp);
      // Read after the bind, so that the next draw compares with the name then in force.
      appliedTex = st.texture->impl().gl;
    }
  } else if (full || (a.texture && a.colorOp != TOP_DISABLE)) {
    // Without a texture the stage passes the lit colour on.
    glDisable(GL_TEXTURE_2D);
  }
  applied = st;
  // Records that texturing is off: another untextured draw skips the disable, and a textured one
  // finds no match and binds anew.
  if (!textured) applied.texture = nullptr;
  appliedValid = true;
}

// True only when all positions lie beyond one same side of the view. One point off to the left and
// one off to the right share no side, so the answer is false even if nothing between them shows.
// No positions also give false.
bool Device::Impl::OutsideView(const void* positions, size_t count, size_t stride) const {
  const Matrix m = st.world * st.view * st.proj;
  const auto* p = static_cast<const uint8_t*>(positions);
  unsigned common = 0x3F;  // the sides every position so far lies beyond
  for (size_t i = 0; i < count && common; ++i, p += stride) {
    float v[3];
    // Each vertex must begin with its three position floats; copying them asks no alignment of the
    // data or the stride.
    std::memcpy(v, p, sizeof v);
    float c[4];
    for (int j = 0; j < 4; ++j) c[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + m.m[3][j];
    // GL keeps -w <= x, y, z <= w; the margin keeps what rounding could bring back inside.
    const float w = c[3] + 1e-4f * (std::fabs(c[3]) + 1.0f);
    // Two bits per axis, below then above: left is 1, right 2, above in y 8. Points with 1 and 9
    // leave 1 in common and are outside; 1 and 2 leave 0, which ends the loop early.
    unsigned out = 0;
    for (int a = 0; a < 3; ++a) {
      if (c[a] < -w) out |= 1u << (2 * a);
      if (c[a] > w) out |= 2u << (2 * a);
    }
    common &= out;
  }
  return count > 0 && common != 0;
}

// Sets up drawing in frame pixels; End2D must follow. Without `blend` the alpha test is left as it
// was, so the caller sets it, as Sprite::Flush does.
void Device::Impl::Begin2D(bool blend) {
  detail::MakeCurrent();
  appliedValid = false;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom and top are swapped so that y runs down from the top-left corner, as the frame's
  // rectangles do.
  glOrtho(0, vp[2], vp[3], 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_COLOR_MATERIAL);
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_ALPHA_TEST);
  } else {
    glDisable(GL_BLEND);
  }
  glEnable(GL_TEXTURE_2D);
  SetCombiner(TOP_MODULATE, TOP_MODULATE);
  glBindSampler(0, 0);  // the 2D draws set their own texture filtering
}

// Sprites and device text keep the device's depth state and lie at depth 0, the nearest: what
// they draw before the 3D scene (the race's heads-up display and text lines) stays in front.
void Device::Impl::NearestDepth() {
  // With depth off, the test stays disabled as Begin2D left it.
  if (!st.zenable) return;
  glEnable(GL_DEPTH_TEST);
  // Everything drawn here has depth 0, so equal depths must pass, or a later sprite could not
  // cover an earlier one.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDepthRange(0.0, 0.0);
}

// The depth range must be restored here, as Apply3D does not set it: 3D draws would otherwise all
// land at depth 0. The scissor returns to the damage, or off, in case the draw narrowed it.
void Device::Impl::End2D() {
  glDepthRange(0.0, 1.0);
  Scissor(nullptr);
  glDisable(GL_BLEND);
}

}  // namespace plat::gfx
