"""A small X client of the tests' own, through the system's libX11 (ctypes):
what a window manager does to the game's window and xdotool cannot.

- close(): the close request a window manager's close button (or Alt+F4)
  sends, a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. xdotool's
  windowclose destroys the window instead, and windowkill cuts the
  connection.
- destroy(): XDestroyWindow from another client, as xdotool windowclose or a
  dying window manager does.
- take_focus(): another client's window is mapped and given the focus, so
  the game's window is no longer the active one.
- minimise(): the window is unmapped and loses the focus, as iconifying it
  does."""
import ctypes
import ctypes.util

_lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_lib.XOpenDisplay.restype = ctypes.c_void_p
_lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_lib.XInternAtom.restype = ctypes.c_ulong
_lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_lib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_lib.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_lib.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_lib.XDefaultRootWindow.restype = ctypes.c_ulong
_lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_lib.XCreateSimpleWindow.restype = ctypes.c_ulong
_lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_lib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]

_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A request about a window that is already gone must not end the test.
_ignore_errors = _ERROR_HANDLER(lambda display, error: 0)
_lib.XSetErrorHandler(_ignore_errors)

_CLIENT_MESSAGE = 33
_REVERT_TO_NONE = 0


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class Client:
    """One connection to the display `name` (":N"); use as a context manager."""

    def __init__(self, name):
        self.display = _lib.XOpenDisplay(name.encode())
        if not self.display:
            raise AssertionError("cannot open the X display " + name)
        self.other = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        _lib.XCloseDisplay(self.display)
        return False

    def close(self, window):
        """Sends the window the close request of a window manager."""
        event = _Event()
        m = event.xclient
        m.type = _CLIENT_MESSAGE
        m.window = int(window)
        m.message_type = _lib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        m.format = 32
        m.data[0] = _lib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        m.data[1] = 0  # CurrentTime
        _lib.XSendEvent(self.display, int(window), 0, 0, ctypes.byref(event))
        _lib.XSync(self.display, 0)

    def destroy(self, window):
        _lib.XDestroyWindow(self.display, int(window))
        _lib.XSync(self.display, 0)

    def take_focus(self):
        """Maps a small window of this client's and gives it the focus."""
        if self.other is None:
            root = _lib.XDefaultRootWindow(self.display)
            self.other = _lib.XCreateSimpleWindow(self.display, root, 0, 0, 64, 64, 0, 0, 0)
            _lib.XMapRaised(self.display, self.other)
            _lib.XSync(self.display, 0)
        _lib.XSetInputFocus(self.display, self.other, _REVERT_TO_NONE, 0)
        _lib.XSync(self.display, 0)

    def minimise(self, window):
        _lib.XUnmapWindow(self.display, int(window))
        _lib.XSetInputFocus(self.display, 0, _REVERT_TO_NONE, 0)  # None: no window has it
        _lib.XSync(self.display, 0)
