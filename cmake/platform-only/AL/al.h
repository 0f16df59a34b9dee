// Only platform/ talks to SDL, OpenGL, EGL and OpenAL: call the platform service instead.
#error "AL/al.h is for platform/ only"
