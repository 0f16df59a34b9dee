// Only platform/ talks to SDL, OpenGL, EGL and OpenAL: call the platform service instead.
#error "GL/gl.h is for platform/ only"
