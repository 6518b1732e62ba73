-- An analog clock drawn with cairo in conky's draw hook: the face picture, then the hour,
-- minute and second hands, every update (update_interval 1 in conky.conf). The bench's peer
-- for Orlune: same picture, same size, same once-a-second redraw.
require 'cairo'
-- conky 1.19 and later keep the xlib surface constructor in a module of its own.
pcall(require, 'cairo_xlib')

local face_path = os.getenv('ORLUNE_BENCH_FACE')
local face = nil
local face_width, face_height = 0, 0

-- The picture is read once: conky runs the hook every second, and decoding a PNG each time
-- would measure libpng rather than a clock.
local function load_face()
    if face or not face_path then
        return
    end
    face = cairo_image_surface_create_from_png(face_path)
    if cairo_surface_status(face) ~= CAIRO_STATUS_SUCCESS then
        print('clock.lua: cannot read ' .. face_path)
        face_path = nil
        face = nil
        return
    end
    face_width = cairo_image_surface_get_width(face)
    face_height = cairo_image_surface_get_height(face)
end

-- A hand from the centre at ANGLE (radians, clockwise from 12), LENGTH long, with a short
-- tail behind the centre.
local function hand(cr, cx, cy, angle, length, tail, width, r, g, b)
    local dx, dy = math.sin(angle), -math.cos(angle)
    cairo_set_line_width(cr, width)
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND)
    cairo_set_source_rgba(cr, r, g, b, 1)
    cairo_move_to(cr, cx - dx * tail, cy - dy * tail)
    cairo_line_to(cr, cx + dx * length, cy + dy * length)
    cairo_stroke(cr)
end

local function window_surface()
    -- Newer conky hands out the window's own surface on every output; 1.22 only on X11.
    if conky_surface then
        return conky_surface(), false
    end
    return cairo_xlib_surface_create(conky_window.display, conky_window.drawable,
        conky_window.visual, conky_window.width, conky_window.height), true
end

function conky_draw_clock()
    if conky_window == nil then
        return
    end
    load_face()
    local surface, own = window_surface()
    local cr = cairo_create(surface)
    local size = math.min(conky_window.width, conky_window.height)
    local cx, cy = size / 2, size / 2
    if face then
        cairo_set_source_surface(cr, face, (size - face_width) / 2, (size - face_height) / 2)
        cairo_paint(cr)
    end
    local t = os.date('*t')
    local seconds = t.sec
    local minutes = t.min + seconds / 60
    local hours = t.hour % 12 + minutes / 60
    local radius = size / 2
    hand(cr, cx, cy, hours * math.pi / 6, radius * 0.50, radius * 0.08, size * 0.035,
        0.10, 0.08, 0.05)
    hand(cr, cx, cy, minutes * math.pi / 30, radius * 0.72, radius * 0.08, size * 0.025,
        0.10, 0.08, 0.05)
    hand(cr, cx, cy, seconds * math.pi / 30, radius * 0.80, radius * 0.15, size * 0.008,
        0.75, 0.05, 0.05)
    cairo_arc(cr, cx, cy, size * 0.02, 0, 2 * math.pi)
    cairo_fill(cr)
    cairo_destroy(cr)
    if own then
        cairo_surface_destroy(surface)
    end
end
