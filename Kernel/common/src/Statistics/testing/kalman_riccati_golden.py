#!/usr/bin/python3
# Golden values of the Kalman filter tests: the steady prior covariance of a
# constant-velocity filter (transition [[1, dT], [0, 1]], dT = 0.5, process
# noise Q, position measured with variance R), the solution of the discrete
# algebraic Riccati equation of the filter (the dual of the control one).
# Needs python3-scipy; prints the lines that Kalman_test.cc holds.
import numpy as np
from scipy.linalg import solve_discrete_are

dt = 0.5
phi = np.array([[1.0, dt], [0.0, 1.0]])
q = np.array([[0.25, 0.125], [0.125, 0.5]])
h = np.array([[1.0, 0.0]])
r = np.array([[1.0]])
x = solve_discrete_are(phi.T, h.T, q, r)
for row in x:
    print(", ".join("%.9g" % v for v in row))
