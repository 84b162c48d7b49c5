#!/usr/bin/env python3
"""The shipped unit types: writes "unitlist.xml" and one "<Name>.xml" per type.

    units.py list                 names of the files written
    units.py generate FOLDER      writes them into FOLDER (the game's "units")

The output depends on nothing but this file.
"""
import os
import sys
from xml.sax.saxutils import quoteattr

# Wheels of the player's vehicle: forward is local -y, so the front wheels
# sit at y = -1.3. Order: front-left, front-right, rear-left, rear-right.
WHEEL_RADIUS = 0.45
WHEELS = [(-0.9, -1.3, -0.45), (0.9, -1.3, -0.45), (-0.9, 1.3, -0.45), (0.9, 1.3, -0.45)]

# Every jeep control float and its first value; the driving code tunes them.
JEEP_FLOATS = [
    ("WheelRadius", WHEEL_RADIUS),
    ("ForwardInitialMoveForce", 200.0),
    ("ForwardFinalMoveForce", 60.0),
    ("ForwardFinalMoveForceSpeed", 30.0),
    ("BackwardInitialMoveForce", 80.0),
    ("BackwardFinalMoveForce", 30.0),
    ("BackwardFinalMoveForceSpeed", 12.0),
    ("ForwardMinSpeedCap", 30.0),
    ("ForwardMaxSpeedCap", 40.0),
    ("BackwardMinSpeedCap", 10.0),
    ("BackwardMaxSpeedCap", 15.0),
    ("SuperSpeedBoost", 1.5),
    ("TurnBrakeMoveForce", 120.0),
    ("StopBrakeMoveForce", 260.0),
    ("IdleMoveForce", 50.0),
    # The steering motor's force: computer drivers get 0.3 of it, 60, which
    # turns them through the race pieces' corners; a player's steering is
    # limited by the turn rates long before.
    ("TurnForce", 200.0),
    ("IdleTurnForce", 20.0),
    ("JumpImpulse", 140.0),
    ("MaxSpeed", 40.0),
    ("SpeedAcc", 20.0),
    ("SpeedDec", 30.0),
    ("MaxReverseSpeed", 15.0),
    ("ReverseSpeedAcc", 10.0),
    ("ReverseSpeedDec", 20.0),
    ("TurnAcc", 2.0),
    ("NormalTurnRate", 0.08),
    ("ExtraTurnRate", 0.1),
    ("ExtraTurnAdd", 1.0),
    ("ExtraTurnMult", 0.0),
    ("ExtraTurnMultMaxSpeed", 20.0),
    ("TurnRateMaxSpeed", 35.0),
    ("TurnRateHighSpeedScaledown", 0.5),
    ("AverageForwardPeriod", 0.5),
    ("AirstreamTurnMaxSpeed", 30.0),
    ("AirstreamTurnForce", 20.0),
    ("AirstreamTurnAngleLimit", 30.0),
    ("AirstreamTurnAngleScaledonw", 0.5),
    ("TurnOverTorque", 150.0),
    ("TurnOverUpForce", 60.0),
    ("TurnOverMaxSpeedSq", 25.0),
    ("TurnOverHighSpeedReduction", 0.5),
    ("StabilityInAir", 0.5),
    ("StabilityTorque", 40.0),
    ("AirSuckForce", 0.02),
    ("DynamicCollisionSoftErp", 0.2),
    ("DynamicCollisionSoftCfm", 0.01),
    ("DynamicCollisionMaxMu", 1.0),
    ("TyreFrictionSlipFactor", 0.05),
    ("TyreFrictionMaxForce", 150.0),
    ("TyreFrictionForceRate", 60.0),
    ("MainBodyRoofFriction", 0.5),
    ("AirControlMinSpeed", 2.0),
    ("AirControlMaxSpeed", 30.0),
    # Air control raises the velocity by these each step (30 a second).
    ("AirControlSlideSpeed", 0.2),
    ("AirControlForwardSpeed", 0.2),
    ("AirControlBackwardSpeed", 0.1),
    ("AirControlTurnForce", 20.0),
    ("AirControlStrafeSlideAmount", 0.5),
    ("AirControlStrafeThrustAmount", 0.5),
    ("AirControlSuperJumpPower", 1.0),
    ("PowerUpSpeedBoostForce", 80.0),
    ("PowerUpSuperJumpImpulse", 240.0),
]
JEEP_BOOLS = [("MoveForceRelative", True), ("FixedTyreFriction", False), ("RollingTyreFriction", True)]
JEEP_RESISTANCES = [
    ("LinearResistanceGround", "0.5 0.5 0.2"),
    ("AngularResistanceGround", "2"),
    ("LinearResistanceAir", "0.1"),
    ("AngularResistanceAir", "1"),
    ("LinearResistanceLockMove", "10"),
    ("AngularResistanceLockMove", "10"),
]


def num(value):
    text = ("%.6f" % value).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def vec(*values):
    return " ".join(num(v) for v in values)


def boolean(value):
    return "true" if value else "false"


def element(name, attributes, children=(), indent="  "):
    attrs = "".join(" %s=%s" % (k, quoteattr(str(v))) for k, v in attributes)
    if not children:
        return "%s<%s%s/>\n" % (indent, name, attrs)
    inner = "".join(children)
    return "%s<%s%s>\n%s%s</%s>\n" % (indent, name, attrs, inner, indent, name)


def unit_file(name, attributes, blocks):
    return '<?xml version="1.0"?>\n' + element("Unit", [("Name", name)] + attributes, blocks, "").rstrip("\n") + "\n"


def physics(attributes, joints=()):
    return element("Physics", attributes, [element("Joint", j, indent="    ") for j in joints])


def porsche():
    blocks = [physics([("Type", "box"), ("Extents", vec(1, 2, 0.5)), ("Dynamic", "true"), ("Mass", "10"),
                       ("Material", "vchassis")])]
    for x, y, z in WHEELS:
        joint = [("Parent", "0"), ("Type", "Slider2"), ("Axis1", vec(0, 0, 1)),
                 ("SuspensionErp", "0.2"), ("SuspensionCfm", "0.02")]
        blocks.append(physics([("Type", "sphere"), ("Radius", num(WHEEL_RADIUS)), ("Dynamic", "true"),
                               ("Mass", "1"), ("Material", "vtyre"), ("Position", vec(x, y, z))], [joint]))
    model = [("Name", "jeep_body")]
    for n, (x, y, z) in enumerate(WHEELS, start=2):
        model += [("Name%i" % n, "jeep_wheel"), ("Offset%i" % n, vec(x, y, z))]
    blocks.append(element("Model", model + [("RenderRadius", "4")]))
    blocks.append(element("Sound", [("Main", "jeepengine"), ("MainLooping", "true"), ("Impact", "jeepimpact"),
                                    ("Skid", "skid"), ("Land", "thump"), ("Bounce", "thump"),
                                    ("MinDistance", "5"), ("MaxDistance", "120")]))
    gears = []
    for index, (low, high) in enumerate([(0, 12), (10, 26), (24, 45)]):
        gears.append(element("Gear", [("Name", "Forward")], [
            element("Data", [("Name", "MinSpeed"), ("Value", num(low))], indent="      "),
            element("Data", [("Name", "MaxSpeed"), ("Value", num(high))], indent="      "),
            element("Modifier", [("Name", "MinEffect"), ("Pitch", num(0.8 + 0.1 * index)), ("Volume", "0.8")],
                    indent="      "),
            element("Modifier", [("Name", "MaxEffect"), ("Pitch", num(1.4 + 0.1 * index)), ("Volume", "1")],
                    indent="      "),
        ], indent="    "))
    gears.append(element("Gear", [("Name", "Backward")], [
        element("Data", [("Name", "MaxSpeed"), ("Value", "15")], indent="      "),
        element("Modifier", [("Name", "MaxEffect"), ("Pitch", "1.3")], indent="      "),
    ], indent="    "))
    gears.append(element("Gear", [("Name", "Air")], [
        element("Data", [("Name", "MaxSpeed"), ("Value", "45")], indent="      "),
        element("Modifier", [("Name", "MaxEffect"), ("Pitch", "1.8"), ("Volume", "0.7")], indent="      "),
    ], indent="    "))
    # The throttle lifts the ground gears' volume from GroundIdleDampener to
    # full and the air gears' speed from AirIdleDampener; the heard engine
    # moves a quarter of the way to its setting each update. The cap leaves
    # room for the top gear's pitch under super speed.
    sound = [element("Modifier", [("Name", "SuperSpeed"), ("Pitch", "1.2")], indent="    "),
             element("Modifier", [("Name", "Cap"), ("Pitch", "2"), ("Volume", "1")], indent="    ")]
    for name, value in [("NonPlayerDampener", 0.6), ("GroundIdleDampener", 0.4), ("AirIdleDampener", 0.5),
                        ("MainSoundLerpRate", 0.25)]:
        sound.append(element("Data", [("Name", name), ("Value", num(value))], indent="    "))
    blocks.append(element("JeepSound", [], sound + gears))
    control = [(k, num(v)) for k, v in JEEP_FLOATS] + [(k, boolean(v)) for k, v in JEEP_BOOLS]
    control += JEEP_RESISTANCES + [("EngineObject", "0")]
    blocks.append(element("JeepControl", control))
    blocks.append(element("AI", [("Class", "AUnitJeepAI")]))
    return unit_file("porsche", [("Class", "ASVUnitControllablePlayer"), ("GhostClass", "ACLUnitControllable"),
                                 ("Highlight", "1 0.8 0.2")], blocks)


# The human's walking: the walking force pulls the horizontal velocity toward
# the stick's direction times MoveSpeed with a time constant of mass /
# MoveForce (0.25 s); the motors right it and turn it toward its target.
HUMAN_MASS = 2.0
HUMAN_CONTROL = [
    ("MoveSpeed", 6.0),
    ("MoveForce", 8.0),
    ("UprightRate", 4.0),
    ("UprightForce", 40.0),
    ("TurnRate", 3.0),
    ("TurnForce", 10.0),
]


def human():
    blocks = [
        physics([("Type", "capsule"), ("Radius", "0.4"), ("Length", "1"), ("Dynamic", "true"),
                 ("Mass", num(HUMAN_MASS)), ("Material", "vgeneral")]),
        element("Model", [("Name", "human"), ("RenderRadius", "2")]),
        element("Sound", [("Impact", "thump")]),
        element("HumanControl", [(k, num(v)) for k, v in HUMAN_CONTROL]),
    ]
    return unit_file("human", [("Class", "ASVUnitControllablePlayer"), ("GhostClass", "ACLUnitControllable")],
                     blocks)


# Missiles: a ball of mass 1 and radius 0.35 (inertia 0.049) with the nose
# along -y. The seeker's turn (SeekAngularAcc x step / inertia, 0.82 at 30
# steps a second) and thrust (SeekThrust x step / mass, 0.2) stay below 1,
# so neither overshoots; the thrust pulls the velocity onto the nose at
# MaxSpeed. A nose already on its aim (and any nose before SeekActivateTime)
# turns about world x, which pitches a missile flying along y: the seeker
# aims from its first step, and its turn rate is kept low so that the
# wobble on its aim stays a few degrees. An explosion gives full force
# inside 4 and none past 12; a force of 40 on each of a jeep's five bodies
# tosses it up by about 14/s.
MISSILE_BODY = [("Type", "sphere"), ("Radius", "0.35"), ("Dynamic", "true"), ("Mass", "1"),
                ("LightWeight", "true"), ("Material", "metal")]
MISSILE_EXPLOSION = [("ExplodeCentreDist", "4"), ("ExplodeOuterDist", "12"), ("ExplodeForce", "40"),
                     ("ExplodeDirZBoost", "1"), ("ExplodeAestheticStrength", "1")]
MISSILE_FLIGHT = {
    # Straight at the target's lead point; without one it dives.
    "hmissile": [("DieTime", "6"), ("InitialElevationAngle", "5"), ("InitialSpeed", "40"), ("MaxSpeed", "60"),
                 ("SeekActivateTime", "0"), ("SeekSearchDistance", "160"),
                 ("SeekThrust", "6"), ("SeekAngularSpeed", "2.5"), ("SeekAngularAcc", "1.2"),
                 ("SeekTargetZOffset", "0.5"), ("SeekTargetLeadTime", "0.25")],
    # A shell under gravity: from a standing jeep it lands about 65 ahead.
    "dmissile": [("DieTime", "6"), ("InitialElevationAngle", "10"), ("InitialSpeed", "50"), ("MaxSpeed", "50")],
}


def missile(name, seeker):
    # The seeker flies on its thrust; the dumb missile falls.
    flight = MISSILE_FLIGHT[name][:4] + [("Seeker", boolean(seeker))] + MISSILE_FLIGHT[name][4:]
    blocks = [
        physics(MISSILE_BODY + [("Gravity", boolean(not seeker))]),
        element("Model", [("Name", name), ("RenderRadius", "2")]),
        element("Sound", [("Main", "missile"), ("MainLooping", "true"), ("Death", "explosion"), ("MinDistance", "5"),
                          ("MaxDistance", "150")]),
        element("Missile", flight + MISSILE_EXPLOSION),
    ]
    return unit_file(name, [("Class", "ASVUnitMissile"), ("GhostClass", "ACLUnitMissile")], blocks)


def types():
    yield "porsche", porsche()
    yield "human", human()
    yield "powerup_generic", unit_file("powerup_generic", [
        ("Class", "ASVUnitPowerUp"), ("GhostClass", "ACLUnitPowerUp"), ("Highlight", "0.2 1 0.2")], [
        physics([("Type", "sphere"), ("Radius", "1"), ("Dynamic", "true"), ("Mass", "1"), ("Gravity", "true")]),
        element("Model", [("Name", "powerup"), ("RenderRadius", "2")]),
        element("Sound", [("Death", "thump")]),
    ])
    yield "spawn_powerup_generic", unit_file("spawn_powerup_generic", [("Class", "ASVUnitSpawnPowerUp")], [
        element("Spawn", [("SpawnCount", "1")], [element("Spawn", [("Type", "powerup_generic")], indent="    ")]),
    ])
    yield "hmissile", missile("hmissile", True)
    yield "dmissile", missile("dmissile", False)
    yield "item", unit_file("item", [("Class", "ASVUnitItem"), ("GhostClass", "ACLUnitActive")], [
        physics([("Type", "box"), ("Extents", vec(0.5, 0.5, 0.5)), ("Dynamic", "true"), ("Mass", "1")]),
        element("Model", [("Name", "item"), ("RenderRadius", "1.5")]),
        element("Sound", [("Impact", "thump")]),
    ])
    yield "meld", unit_file("meld", [("Class", "ASVUnitMeld"), ("GhostClass", "ACLUnitMeld"), ("Stationary", "true")], [
        element("Model", [("Name", "meld"), ("RenderRadius", "20")]),
    ])
    yield "model", unit_file("model", [("Class", "ASVUnitModel"), ("GhostClass", "ACLUnitModel"), ("Stationary", "true")], [
        element("Model", [("Name", "cube"), ("RenderRadius", "10")]),
    ])
    yield "crate", unit_file("crate", [("Class", "ASVUnitActive"), ("GhostClass", "ACLUnitActive"),
                                       ("DisposalObject", "true")], [
        physics([("Type", "box"), ("Extents", vec(1, 1, 1)), ("Dynamic", "true"), ("Mass", "4"),
                 ("Material", "generic")]),
        element("Model", [("Name", "crate"), ("RenderRadius", "2")]),
        element("Sound", [("Impact", "thump"), ("Slide", "thump")]),
    ])


# --- level mechanics ----------------------------------------------------------
# Moving model units (not stationary, so they move and carry what rides on
# them) and the multi-trigger relay, which has no ghost.

def mechanics_types():
    for name, server, ghost, radius in (("button", "ASVUnitButton", "ACLUnitButton", "3"),
                                        ("lift", "ASVUnitLift", "ACLUnitModel", "8"),
                                        ("pendulum", "ASVUnitPendulum", "ACLUnitModel", "10")):
        yield name, unit_file(name, [("Class", server), ("GhostClass", ghost)], [
            element("Model", [("Name", name), ("RenderRadius", radius)]),
        ])
    yield "multitrigger", unit_file("multitrigger", [("Class", "ASVUnitMultiTrigger")], [])

# --- end of level mechanics -----------------------------------------------------


# --- spawners of level entities -----------------------------------------------
# The spawner types that level entities name; each keeps units of the shipped
# types in its list alive at its place (a level sets count and delays).

def spawner_types():
    yield "sphere", unit_file("sphere", [("Class", "ASVUnitActive"), ("GhostClass", "ACLUnitActive"),
                                         ("DisposalObject", "true")], [
        physics([("Type", "sphere"), ("Radius", "1"), ("Dynamic", "true"), ("Mass", "2"), ("Material", "generic")]),
        element("Model", [("Name", "sphere"), ("RenderRadius", "1.5")]),
        element("Sound", [("Impact", "thump")]),
    ])
    # Heavier spheres of their own sizes: the celebration of a campaign medal
    # and the level builder's puzzle growth place them.
    for name, radius, mass in (("spheremed", "1", "2"), ("spherebig", "2", "6"), ("sphereheavy", "1.5", "12")):
        yield name, unit_file(name, [("Class", "ASVUnitActive"), ("GhostClass", "ACLUnitActive"),
                                     ("DisposalObject", "true")], [
            physics([("Type", "sphere"), ("Radius", radius), ("Dynamic", "true"), ("Mass", mass),
                     ("Material", "generic")]),
            element("Model", [("Name", name), ("RenderRadius", str(float(radius) + 0.5))]),
            element("Sound", [("Impact", "thump")]),
        ])
    for name, spawned in (("spawn_sphere", ["sphere"]), ("spawn_obstruction", ["crate"])):
        yield name, unit_file(name, [("Class", "ASVUnitSpawn")], [
            element("Spawn", [("SpawnCount", "1")],
                    [element("Spawn", [("Type", t)], indent="    ") for t in spawned]),
        ])

# --- end of spawners of level entities ------------------------------------------


def unit_list(names):
    lines = ['<?xml version="1.0"?>\n', "<Units>\n"]
    lines += ["  <Unit Name=%s/>\n" % quoteattr(n) for n in names]
    lines.append("</Units>\n")
    return "".join(lines)


def files():
    made = list(types()) + list(mechanics_types()) + list(spawner_types())
    yield "unitlist.xml", unit_list([name for name, _ in made])
    for name, text in made:
        yield name + ".xml", text


def write(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(temporary, path)


def main(argv):
    if len(argv) == 2 and argv[1] == "list":
        for name, _ in files():
            print(name)
        return 0
    if len(argv) == 3 and argv[1] == "generate":
        os.makedirs(argv[2], exist_ok=True)
        for name, text in files():
            write(os.path.join(argv[2], name), text)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
