// Only platform/ talks to SDL, OpenGL, EGL and OpenAL: call the platform service instead.
#error "GL/glext.h is for platform/ only"
