"""The showroom both main menus stand their cars in: a closed room and a slowly turning
turntable."""
from .core import obj, comp, shape


def showroom(cars, spin, disc, ring):
    """cars: the turntable's children after its disc and ring; spin in degrees a second; disc
    and ring: their diameters."""
    turntable = obj("Turntable", comps=[comp("CoinRotate", speed=spin)], children=[
        shape("Disc", "Cylinder", "Turntable", (0, 0.15, 0), (disc, 0.3, disc)),
        shape("Ring", "Cylinder", "TurntableRing", (0, 0.14, 0), (ring, 0.26, ring)),
    ] + cars)
    room = [
        shape("Floor", "Box", "ShowroomFloor", (0, -0.05, 0), (60, 0.1, 60)),
        shape("BackWall", "Box", "ShowroomWall", (0, 6, 18), (60, 12, 0.5)),
        shape("LeftWall", "Box", "ShowroomWall", (-18, 6, 0), (0.5, 12, 60)),
        shape("RightWall", "Box", "ShowroomWall", (18, 6, 0), (0.5, 12, 60)),
        # Closes the room behind the camera's start, so the orbit never looks out at the sky.
        shape("FrontWall", "Box", "ShowroomWall", (0, 6, -18), (60, 12, 0.5)),
        shape("Stripe", "Box", "TurntableRing", (0, 3, 17.7), (60, 0.3, 0.1), shadows=False),
    ]
    return obj("Showroom", children=room + [turntable])
