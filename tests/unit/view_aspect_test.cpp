// The 3D view's projection has the shape of the picture it draws into, so a wide window shows
// a wider view instead of stretching a 4:3 one; without a device it keeps 4:3.
#include <gtest/gtest.h>

#include "display/Material.h"
#include "display/ZuvDirectX.h"

namespace {

// The aspect a left-handed perspective matrix was made with.
float AspectOf(const plat::Matrix& proj) { return proj.m[1][1] / proj.m[0][0]; }

struct AspectCase {
  int w, h;
};

class ViewAspect : public ::testing::TestWithParam<AspectCase> {
 protected:
  void TearDown() override { CZuvDirectX::ReleaseDevice(); }
  CZuvDirectX screen_;
};

TEST_P(ViewAspect, FollowsTheBackBuffer) {
  const AspectCase c = GetParam();
  screen_.m_nBackBufferWidth = c.w;
  screen_.m_nBackBufferHeight = c.h;
  ASSERT_EQ(CZuvDirectX::CreateDevice(this, &screen_), 1);
  CMaterial m;
  m.SetCamera(0, 2, -25, 0, 1, -3);
  EXPECT_NEAR(AspectOf(m.m_mProj), static_cast<float>(c.w) / c.h, 1e-4);
  EXPECT_NEAR(AspectOf(g_pD3DDevice->GetTransform(plat::gfx::TransformType::Projection)), static_cast<float>(c.w) / c.h, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Windows, ViewAspect,
                         ::testing::Values(AspectCase{1280, 720}, AspectCase{1280, 1024}, AspectCase{640, 480}));

TEST(ViewAspectWithoutDevice, StaysFourToThree) {
  CZuvDirectX::ReleaseDevice();
  CMaterial m;
  m.SetCamera(0, 2, -25, 0, 1, -3);
  EXPECT_NEAR(AspectOf(m.m_mProj), 4.0f / 3.0f, 1e-4);
}

}  // namespace
