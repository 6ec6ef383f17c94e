"""The stand-in host CAD for Rimtext's CAD mode on Linux.

It holds one real DXF drawing and answers the automation calls that
Rimtext makes of a host CAD, as newline-delimited JSON on a Unix domain
socket (platform/HostTransport.h has the wire format). tools/rimtext-host
starts it; its modules, ground first:

  protocol      the message framing, its limits, the per-caller object table
  registration  the private folder where a running host makes itself known
  drawing       the drawing: reading DXF as a Japanese desktop's CAD does
                (tools/dxfread.py reads with it too), writing it back
  commands      the automation objects and their calls, the drawing's
                command line (-INSERT) and the pick
  server        the one-thread epoll server, the console and --script
                prompts, signals, and main()

Nothing is imported here, so that a reader of drawings loads only what it
needs.
"""
