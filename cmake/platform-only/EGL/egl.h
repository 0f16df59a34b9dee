// Only platform/ talks to SDL, OpenGL, EGL and OpenAL: call the platform service instead.
#error "EGL/egl.h is for platform/ only"
